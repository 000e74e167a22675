// Bookkeeping of the share-check handlers the host holds, so that unloading
// can wait until no code of this library can still be called by them.
#pragma once

#include <chrono>

namespace lendwatch {

// Lives inside every share-check handler object: while any copy of a
// handler exists, the check counts as pending. Destroying a copy runs code
// of this library too, so a check ends only with the host's last copy.
//
// A copy on the heap (where the host's std::function keeps it) is deleted
// through its class's destroying delete, which calls ReleaseAfterFree: the
// count then drops only once the copy's storage has been freed, so that all
// the destroying thread still runs of this library after the drop is the
// return from that call and from the one that deleted the copy.
class PendingCheckTicket {
 public:
  PendingCheckTicket() noexcept;
  PendingCheckTicket(const PendingCheckTicket&) noexcept;
  PendingCheckTicket& operator=(const PendingCheckTicket&) noexcept = default;
  ~PendingCheckTicket();

  // Destroys the heap object `holder`, whose member this ticket is, frees
  // its storage and only then drops the count.
  template <typename Holder>
  static void DeleteHolder(Holder* holder, PendingCheckTicket& ticket) noexcept {
    ticket.release_on_destruction_ = false;
    holder->~Holder();
    ReleaseAfterFree(holder);
  }

 private:
  static void ReleaseAfterFree(void* storage) noexcept;

  bool release_on_destruction_ = true;
};

// The number of share-check handler objects alive now.
int PendingShareCheckCount() noexcept;

// From now on handlers ignore their answers (they only release the body).
void StartIgnoringAnswers() noexcept;

// Handlers act on their answers again.
void StopIgnoringAnswers() noexcept;

// Whether handlers ignore their answers.
bool AnswersIgnored() noexcept;

// Returns once no handler object is alive, or after `bound`; returns whether
// none is.
bool WaitForPendingShareChecks(std::chrono::milliseconds bound) noexcept;

// Called on the waiting thread when WaitForPendingShareChecks finds a
// handler alive and begins to wait for it.
using WaitBegun = void (*)();

// Makes `told` the function a wait calls as it begins (null: none), so that
// a test can let go of a handler once an unload is inside its wait rather
// than after a guess of how long that takes. Set before the wait runs.
void TellWhenWaitBegins(WaitBegun told) noexcept;

}  // namespace lendwatch
