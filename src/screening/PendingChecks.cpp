/*
 * Counts live tickets in one shared atomic, which construction raises and destruction or
 * ReleaseAfterFree lowers. The wait polls that count until it is zero or time runs out. A separate
 * flag switches acting on answers and leaves the count alone.
 */
#include "screening/PendingChecks.h"

#include <atomic>
#include <new>
#include <thread>

namespace lendwatch {

namespace {

std::atomic<int> live_handlers{0};
std::atomic<bool> answering{true};

}  // namespace

PendingCheckTicket::PendingCheckTicket() noexcept { ++live_handlers; }

// A copy counts itself: one ticket copied twice counts as 3.
PendingCheckTicket::PendingCheckTicket(const PendingCheckTicket&) noexcept {
  ++live_handlers;
}

PendingCheckTicket::~PendingCheckTicket() {
  if (release_on_destruction_) {
    --live_handlers;
  }
}

void PendingCheckTicket::ReleaseAfterFree(void* storage) noexcept {
  ::operator delete(storage);
  // Lowered last, so a waiter cannot see zero before the storage is freed.
  --live_handlers;
}

int PendingShareChecks() noexcept { return live_handlers.load(); }

void IgnoreLaterAnswers() noexcept { answering = false; }

void ActOnAnswers() noexcept { answering = true; }

bool AnswersActedOn() noexcept { return answering.load(); }

bool WaitForPendingShareChecks(std::chrono::milliseconds bound) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (live_handlers.load() != 0) {
    // Tested after the count, so a zero bound still returns true when nothing is pending.
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace lendwatch
