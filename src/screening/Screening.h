// The join screening: which player starts need a share check, and the
// hand-off of that check to the host's request service.
#pragma once

#include <new>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host/ArkApi.h"
#include "screening/PendingChecks.h"

#ifndef LENDWATCH_STEAM_WEB_API_HOST
#error "LENDWATCH_STEAM_WEB_API_HOST comes from the build (lendwatch_options)"
#endif

// The Steam Web API's host name, fixed when the plugin is built.
inline constexpr char SteamWebApiHost[] = LENDWATCH_STEAM_WEB_API_HOST;

// The share-check request; the placeholders take the API key and the Steam
// ID. HTTPS, since the URL carries the API key.
inline constexpr char ShareCheckUrlTemplate[] =
    "https://" LENDWATCH_STEAM_WEB_API_HOST
    "/IPlayerService/IsPlayingSharedGame/v0001/"
    "?key={}&steamid={}&appid_playing=346110&format=json";

// Screens one player start: nothing for a null controller or a whitelisted
// Steam ID, otherwise one share-check request handed to the host. Never
// waits for the answer. Raises the JSON library's type errors when Config
// is not an object or has no textual "APIKey", and whatever the host raises.
void ScreenJoiningPlayer(APlayerController* controller);

// Whether `whitelist`, walked as the JSON library iterates a value, holds an
// entry equal to `steam_id` as JSON numbers compare.
bool IsOnWhitelist(const nlohmann::json& whitelist, SteamId steam_id);

// The share-check handler as the host keeps it: OnShareCheckResponse bound
// to the player's controller and Steam ID, by value.
class BoundShareCheck {
 public:
  BoundShareCheck(APlayerController* controller, SteamId steam_id) noexcept;

  // Hands the answer to OnShareCheckResponse; once unloading has begun, only
  // releases the body.
  void operator()(bool success, std::string body) const;

  // Deletes a heap copy so that the pending count drops only after its
  // storage is freed (see PendingCheckTicket).
  static void operator delete(BoundShareCheck* check,
                              std::destroying_delete_t) noexcept {
    PendingCheckTicket::DeleteHolder(check, check->ticket_);
  }

 private:
  APlayerController* controller_;
  SteamId steam_id_;
  PendingCheckTicket ticket_;
};
