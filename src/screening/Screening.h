// The share-check handler that the join screening hands the host's request
// service with each check. The screening itself, ScreenJoiningPlayer, is
// declared by the detour that runs it (plugin/Plugin.h).
#pragma once

#include <new>
#include <string>

#include "host/ArkApi.h"
#include "plugin/PendingChecks.h"

namespace lendwatch {

// The share-check handler as the host keeps it: OnShareCheckResponse bound
// to the player's controller and Steam ID, by value.
class ShareCheckHandler {
 public:
  ShareCheckHandler(APlayerController* controller, SteamId steam_id) noexcept;

  // Hands the answer to OnShareCheckResponse; once unloading has begun, only
  // releases the body.
  void operator()(bool success, std::string body) const;

  // Deletes a heap copy so that the pending count drops only after its
  // storage is freed (see PendingCheckTicket).
  static void operator delete(ShareCheckHandler* check,
                              std::destroying_delete_t) noexcept {
    PendingCheckTicket::DeleteHolder(check, check->ticket_);
  }

 private:
  APlayerController* controller_;
  SteamId steam_id_;
  PendingCheckTicket ticket_;
};

}  // namespace lendwatch
