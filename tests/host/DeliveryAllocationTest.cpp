// The game thread asks the Linux host's request service to deliver between
// every two starts, and mostly nothing has finished: such a delivery must
// cost the game thread no allocation. A replaced operator new counts the
// allocations of the calling thread, so this file is its own test program.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "hosts/common/Game.h"
#include "hosts/linux/Requests.h"

namespace {
thread_local long allocations_on_this_thread = 0;
}  // namespace

// The replaced operators pair malloc with free themselves; GCC takes their
// free for one that does not match the operator new it sees inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++allocations_on_this_thread;
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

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
