// The verdict on a share-check answer, and the kick of a player who plays a
// lent copy.
#pragma once

#include <string>

#include "host/ArkApi.h"

namespace lendwatch {

// Judges the answer to one share check and kicks the player when it names a
// lender. Failed, refused and unreadable answers are logged; clean answers
// and kicks are not. The player is kicked only while `controller` is still
// the one the game has for `steam_id`. Never raises.
void OnShareCheckResponse(bool success, std::string body,
                          APlayerController* controller, SteamId steam_id);

}  // namespace lendwatch
