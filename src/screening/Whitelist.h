// The whitelist search. Calls no host operation: the admin tool links it as
// well as the plugin.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "host/SteamId.h"

namespace lendwatch {

// Whether `whitelist`, walked as the JSON library iterates a value, holds an
// entry equal to `steam_id` as JSON numbers compare.
bool IsOnWhitelist(const nlohmann::json& whitelist, SteamId steam_id);

}  // namespace lendwatch
