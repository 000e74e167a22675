#include "plugin/PendingChecks.h"

#include <atomic>
#include <new>
#include <thread>

namespace lendwatch {

namespace {

std::atomic<int> live_handlers{0};
std::atomic<bool> answers_ignored{false};
std::atomic<WaitBegun> wait_begun{nullptr};

}  // namespace

PendingCheckTicket::PendingCheckTicket() noexcept { ++live_handlers; }

// The source's release_on_destruction_ is not copied: the new ticket starts with true and drops
// its own count.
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
  --live_handlers;
}

int PendingShareCheckCount() noexcept { return live_handlers.load(); }

void StartIgnoringAnswers() noexcept { answers_ignored = true; }

void StopIgnoringAnswers() noexcept { answers_ignored = false; }

bool AnswersIgnored() noexcept { return answers_ignored.load(); }

void TellWhenWaitBegins(WaitBegun told) noexcept { wait_begun = told; }

bool WaitForPendingShareChecks(std::chrono::milliseconds bound) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  if (const WaitBegun told = wait_begun.load();
      told != nullptr && live_handlers.load() != 0) {
    told();
  }
  while (live_handlers.load() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace lendwatch
