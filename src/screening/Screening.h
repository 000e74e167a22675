// The join screening, which attaches itself to the detour (plugin/Plugin.h)
// while the library starts, and the share-check handler it hands the host's
// request service with each check.
#pragma once

#include <new>
#include <string>

#include "host/ArkApi.h"
#include "plugin/PendingChecks.h"

namespace lendwatch {

// Screens one player start: nothing for a null controller or a whitelisted
// Steam ID, otherwise one share-check request handed to the host. Never
// waits for the answer. Raises the JSON library's type errors when Config
// is not an object or has no textual "APIKey", and whatever the host
// raises.
void ScreenJoiningPlayer(APlayerController* controller);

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
