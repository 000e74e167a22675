// The bound Unload ships with, waited out in full: a program of its own, so
// that the unit tests, which give the wait a short bound
// (UnloadWaitingAtMost), stay quick.
#include <chrono>

#include <gtest/gtest.h>

#include "plugin/DllMain.h"
#include "plugin/PendingChecks.h"
#include "tests/unit/PluginFixture.h"

using lendwatch::PendingShareCheckCount;

namespace {

using namespace std::chrono_literals;

class UnloadBoundTest : public PluginFixture {};

TEST_F(UnloadBoundTest, DetachWaitsFiveSecondsForAHeldCheck) {
  LoadPlugin(R"({"APIKey":"k"})");
  StartJoiningPlayer(76561198000000001);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(PendingShareCheckCount(), 1);
  EXPECT_EQ(Lines(), Texts{"error Unload: 1 share check is still held by the "
                           "host; it must not call it after unloading"});
}

}  // namespace
