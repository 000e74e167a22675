/*
 * Depth and total are kept per thread, so no lock is needed; an outermost timer still open is not
 * yet in the total.
 */
#include "hosts/common/HostTime.h"

namespace {

thread_local std::chrono::steady_clock::duration host_time{0};
thread_local int open_timers = 0;

}  // namespace

namespace host_common {

HostOperationTimer::HostOperationTimer() {
  if (open_timers++ == 0) {
    begin_ = std::chrono::steady_clock::now();
  }
}

HostOperationTimer::~HostOperationTimer() {
  // An inner 2 ms within an outer 5 ms adds 5, not 7.
  if (--open_timers == 0) {
    host_time += std::chrono::steady_clock::now() - begin_;
  }
}

std::chrono::steady_clock::duration HostTimeOnThisThread() { return host_time; }

}  // namespace host_common
