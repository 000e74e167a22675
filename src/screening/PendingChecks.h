// Bookkeeping of the share-check handlers the host holds, so that unloading
// can wait until no code of this library can still be called by them.
#pragma once

#include <chrono>

// Lives inside every share-check handler object: while any copy of a
// handler exists, the check counts as pending. Destroying a copy runs code
// of this library too, so a check ends only with the host's last copy.
class PendingCheckTicket {
 public:
  PendingCheckTicket() noexcept;
  PendingCheckTicket(const PendingCheckTicket&) noexcept;
  PendingCheckTicket& operator=(const PendingCheckTicket&) noexcept = default;
  ~PendingCheckTicket();
};

// The number of share-check handler objects alive now.
int PendingShareChecks() noexcept;

// From now on handlers ignore their answers (they only release the body).
void StopShareChecks() noexcept;

// Handlers act on their answers again.
void ResumeShareChecks() noexcept;

// Whether handlers act on their answers.
bool ShareChecksActive() noexcept;

// Returns once no handler object is alive, or after `bound`; returns whether
// none is.
bool WaitForPendingShareChecks(std::chrono::milliseconds bound) noexcept;
