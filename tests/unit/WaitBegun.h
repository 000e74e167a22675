// Tells a test's service thread that an unload is inside its wait for the
// host's handler copies, through the wait's own call as it begins: the
// service lets go of its copy then, and no test guesses how long the unload
// takes to get there.
#pragma once

#include <condition_variable>
#include <mutex>

#include "plugin/PendingChecks.h"

class WaitBegun {
 public:
  WaitBegun() {
    {
      std::lock_guard lock(mutex_);
      begun_ = false;
      released_ = false;
    }
    lendwatch::TellWhenWaitBegins(&Begin);
  }
  ~WaitBegun() { lendwatch::TellWhenWaitBegins(nullptr); }
  WaitBegun(const WaitBegun&) = delete;
  WaitBegun& operator=(const WaitBegun&) = delete;

  // Returns once the wait has begun, or once Release has been called.
  void Await() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [] { return begun_ || released_; });
  }

  // Whether the wait has begun.
  bool Begun() {
    std::lock_guard lock(mutex_);
    return begun_;
  }

  // Ends every Await, for a thread still waiting once the unload has
  // returned without a wait.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static void Begin() {
    std::lock_guard lock(mutex_);
    begun_ = true;
    changed_.notify_all();
  }

  // One wait runs at a time, and the wait's call takes no argument.
  static inline std::mutex mutex_;
  static inline std::condition_variable changed_;
  static inline bool begun_ = false;
  static inline bool released_ = false;
};
