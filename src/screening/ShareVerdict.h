// The verdict on a share-check answer, and the kick of a player who plays a
// lent copy.
#pragma once

#include <string>

#include "host/ArkApi.h"

// The message a kicked player sees when config.json sets no "KickMessage".
inline constexpr char DefaultKickMessage[] =
    "Playing with a familyshared account is not allowed!";

// Whether an answer that arrived says the API key was refused: an empty body,
// or one that mentions "Forbidden" (the Steam Web API's page for a bad key).
bool IsRefusedAnswer(const std::string& body);

// The lender that an answer names, 0 when it names none. The answer is read
// strictly as JSON; "response" and its "lender_steamid" (decimal text) may be
// absent. Raises the JSON library's or the number conversion's error on an
// answer it cannot read, a zero byte included. Takes no more stack for an
// answer nested a million deep than for a flat one.
SteamId ReadLender(const std::string& body);

// Judges the answer to one share check and kicks the player when it names a
// lender. Failed, refused and unreadable answers are logged; clean answers
// and kicks are not. The player is kicked only while `controller` is still
// the one the game has for `steam_id`. Never raises.
void OnShareCheckResponse(bool success, std::string body,
                          APlayerController* controller, SteamId steam_id);
