// The holder of the plugin's one logger.
#include "plugin/PluginLog.h"

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using lendwatch::PluginLog;

namespace {

TEST(PluginLogTest, IsCreatedOnceWhenThreadsRaceOnItsFirstUse) {
  constexpr int kThreads = 8;
  // Holds each thread back until all eight have arrived, so that their first calls overlap as
  // closely as possible.
  std::latch start(kThreads);
  std::vector<std::shared_ptr<spdlog::logger>*> holders(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Keeps the address, not the pointer's value: two separate empty holders would compare equal
      // by value. Each thread writes its own element.
      holders[i] = &PluginLog();
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto* holder : holders) {
    EXPECT_EQ(holder, holders[0]);
  }
  EXPECT_EQ(*holders[0], nullptr) << "the holder starts empty";
}

}  // namespace
