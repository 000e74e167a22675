// The time each thread spends inside the host's operations and the game's
// own functions. The game times every hook call as a whole; what the call
// spent in here is not the plugin's, so the rest is the plugin's own time.
#pragma once

#include <chrono>

namespace host_common {

// Adds the time from its construction to its end to the calling thread's
// host time. Nested timers count once, by the outermost.
class HostOperationTimer {
 public:
  HostOperationTimer();
  ~HostOperationTimer();

  HostOperationTimer(const HostOperationTimer&) = delete;
  HostOperationTimer& operator=(const HostOperationTimer&) = delete;

 private:
  std::chrono::steady_clock::time_point begin_;
};

// The calling thread's host time so far.
std::chrono::steady_clock::duration HostTimeOnThisThread();

}  // namespace host_common
