// The game thread asks the Linux host's request service to deliver between
// every two starts, and mostly nothing has finished: such a delivery must
// cost the game thread no allocation. A replaced operator new counts the
// allocations of the calling thread, so this file is its own test program.

#include <gtest/gtest.h>

#include "hosts/common/Game.h"
#include "hosts/linux/Requests.h"
#include "tests/support/ReplacedAllocator.h"

namespace {
thread_local long allocations_on_this_thread = 0;
}  // namespace

bool replaced_allocator::Allocating() noexcept {
  ++allocations_on_this_thread;
  return true;
}

void replaced_allocator::Freeing() noexcept {}

namespace {

TEST(DeliveryAllocationTest, EmptyDeliveryAllocatesNothing) {
  constexpr int kDeliveries = 1000;
  linux_host::ConfigureRequests(linux_host::RequestSettings{});
  host_common::BecomeGameThread();
  int delivered = 0;
  const long before = allocations_on_this_thread;
  for (int i = 0; i < kDeliveries; ++i) {
    delivered += linux_host::DeliverCompletedRequests();
  }
  const long allocated = allocations_on_this_thread - before;
  linux_host::StopRequests();
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(allocated, 0) << "allocations in " << kDeliveries
                          << " empty deliveries";
}

}  // namespace
