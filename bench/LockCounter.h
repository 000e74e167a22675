// Counts the locks this program takes: the benchmark drivers define the
// POSIX lock functions that std::mutex, std::recursive_mutex,
// std::timed_mutex, std::shared_mutex and spdlog's sinks call, and each of
// them counts its call on the thread that makes it before calling the C
// library's own. A lock taken while the host's scope is open (HostWork) is
// the host's; every other one is the plugin's.
#pragma once

#include <cstdint>

namespace bench {

struct LockCounts {
  std::uint64_t plugin = 0;
  std::uint64_t host = 0;
};

// The locks taken on the calling thread since it started.
LockCounts Locks();

// While one lives, the locks its thread takes are the host's: the benchmark
// host opens one around its own work (its sinks, its request service).
class HostWork {
 public:
  HostWork() noexcept;
  ~HostWork();
  HostWork(const HostWork&) = delete;
  HostWork& operator=(const HostWork&) = delete;
};

}  // namespace bench
