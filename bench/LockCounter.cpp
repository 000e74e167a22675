/*
 * Stands between the program and the C library's lock functions: each definition finds the next
 * one with dlsym, counts the call, then passes arguments and result through unchanged. CountLock
 * chooses the plugin's or the host's counter by whether a HostWork object is open on the thread.
 * All this state is thread-local, so counting needs no lock of its own, and Locks reports only its
 * caller's thread.
 */
#include "bench/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace {

thread_local std::uint64_t plugin_locks = 0;
thread_local std::uint64_t host_locks = 0;
// A depth and not a flag, so that scopes nest: with two open, the end of the inner one leaves 1,
// and locks still go to the host.
thread_local int open_host_work = 0;

void CountLock() {
  if (open_host_work > 0) {
    ++host_locks;
  } else {
    ++plugin_locks;
  }
}

// The C library's definition of the lock function `name`, which this
// program's definition hides.
template <typename Function>
Function* Next(const char* name) {
  // RTLD_NEXT searches the objects after this one, which skips the definitions below; finding one
  // of those instead would make it call itself without end.
  void* found = ::dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "lock counter: the C library has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function*>(found);
}

}  // namespace

namespace bench {

LockCounts Locks() { return {plugin_locks, host_locks}; }

HostWork::HostWork() noexcept { ++open_host_work; }

HostWork::~HostWork() { --open_host_work; }

}  // namespace bench

// Each one counts, then calls the C library's, found on its first call.
// Exported, so that the shared libraries' calls (the runtime host's, the C++
// library's) come here too.
#pragma GCC visibility push(default)
extern "C" {

// Unlocking is not intercepted, so a lock and its unlock count as one.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  // The static keeps the address, so the lookup runs once per function and later calls go straight
  // to it.
  static auto* const next = Next<int(pthread_mutex_t*)>("pthread_mutex_lock");
  CountLock();
  return next(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
  static auto* const next =
      Next<int(pthread_mutex_t*)>("pthread_mutex_trylock");
  // Counts before the outcome is known, so an attempt that returns EBUSY counts too.
  CountLock();
  return next(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex,
                            const timespec* deadline) noexcept {
  static auto* const next = Next<int(pthread_mutex_t*, const timespec*)>(
      "pthread_mutex_timedlock");
  // One call is one lock, however long it waits and even if it times out.
  CountLock();
  return next(mutex, deadline);
}

// Separate from the timed form because the deadline is read against the given clock; the C++
// library can use it for steady-clock waits.
int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                            const timespec* deadline) noexcept {
  static auto* const next =
      Next<int(pthread_mutex_t*, clockid_t, const timespec*)>(
          "pthread_mutex_clocklock");
  CountLock();
  return next(mutex, clock, deadline);
}

// Shared locks go into the same two counters as exclusive ones, so the totals do not tell readers
// from writers.
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
  static auto* const next =
      Next<int(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  CountLock();
  return next(lock);
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) noexcept {
  static auto* const next =
      Next<int(pthread_rwlock_t*)>("pthread_rwlock_tryrdlock");
  CountLock();
  return next(lock);
}

int pthread_rwlock_timedrdlock(pthread_rwlock_t* lock,
                               const timespec* deadline) noexcept {
  static auto* const next = Next<int(pthread_rwlock_t*, const timespec*)>(
      "pthread_rwlock_timedrdlock");
  CountLock();
  return next(lock, deadline);
}

int pthread_rwlock_clockrdlock(pthread_rwlock_t* lock, clockid_t clock,
                               const timespec* deadline) noexcept {
  static auto* const next =
      Next<int(pthread_rwlock_t*, clockid_t, const timespec*)>(
          "pthread_rwlock_clockrdlock");
  CountLock();
  return next(lock, clock, deadline);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
  static auto* const next =
      Next<int(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  CountLock();
  return next(lock);
}

// A failed attempt counts here as well, as with the mutex.
int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) noexcept {
  static auto* const next =
      Next<int(pthread_rwlock_t*)>("pthread_rwlock_trywrlock");
  CountLock();
  return next(lock);
}

int pthread_rwlock_timedwrlock(pthread_rwlock_t* lock,
                               const timespec* deadline) noexcept {
  static auto* const next = Next<int(pthread_rwlock_t*, const timespec*)>(
      "pthread_rwlock_timedwrlock");
  CountLock();
  return next(lock, deadline);
}

int pthread_rwlock_clockwrlock(pthread_rwlock_t* lock, clockid_t clock,
                               const timespec* deadline) noexcept {
  static auto* const next =
      Next<int(pthread_rwlock_t*, clockid_t, const timespec*)>(
          "pthread_rwlock_clockwrlock");
  CountLock();
  // The result goes back untouched, so callers still see ETIMEDOUT and other errors.
  return next(lock, clock, deadline);
}

}  // extern "C"
#pragma GCC visibility pop
