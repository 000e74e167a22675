// The reading of a share-check answer. Calls no host operation: the admin
// tool links it as well as the plugin.
#pragma once

#include <string>

#include "host/SteamId.h"

namespace lendwatch {

// Whether an answer that arrived says the API key was refused: an empty body,
// or one that mentions "Forbidden" (the Steam Web API's page for a bad key).
bool IsRefusedAnswer(const std::string& body);

// The lender that an answer names, 0 when it names none. The answer is read
// strictly as JSON; "response" and its "lender_steamid" (decimal text) may be
// absent. Raises the JSON library's or the number conversion's error on an
// answer it cannot read, a zero byte included. Takes no more stack for an
// answer nested a million deep than for a flat one.
SteamId ReadLender(const std::string& body);

}  // namespace lendwatch
