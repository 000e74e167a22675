// The count of live share-check handlers and the wait for it to reach zero.
#include "plugin/PendingChecks.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/unit/WaitBegun.h"

using lendwatch::PendingCheckTicket;
using lendwatch::PendingShareCheckCount;
using lendwatch::WaitForPendingShareChecks;

namespace {

using namespace std::chrono_literals;

TEST(PendingChecksTest, WaitEndsAtItsBoundWhileAHandlerLives) {
  {
    const PendingCheckTicket ticket;
    const PendingCheckTicket copy(ticket);
    EXPECT_EQ(PendingShareCheckCount(), 2);
    EXPECT_FALSE(WaitForPendingShareChecks(20ms));
  }
  EXPECT_EQ(PendingShareCheckCount(), 0);
  EXPECT_TRUE(WaitForPendingShareChecks(20ms));
}

TEST(PendingChecksTest, WaitEndsWhenTheLastHandlerGoes) {
  WaitBegun wait_begun;
  auto ticket = std::make_optional<PendingCheckTicket>();
  std::atomic<bool> let_go{false};
  std::thread service([&] {
    wait_begun.Await();
    let_go = true;
    ticket.reset();
  });
  // A wait that missed the release would run on to its bound, far beyond
  // the test's time-out.
  EXPECT_TRUE(WaitForPendingShareChecks(std::chrono::hours(1)));
  EXPECT_TRUE(let_go) << "the wait returned while the handler lived";
  wait_begun.Release();
  service.join();
}

}  // namespace
