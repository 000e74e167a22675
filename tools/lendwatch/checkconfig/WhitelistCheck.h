// "Whitelist": which players its entries whitelist, by the plugin's own
// comparison, and the entries that can match nobody.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "host/SteamId.h"
#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// The Steam IDs of individual accounts that `config`'s "Whitelist" matches,
// walked where it stands as the JSON library iterates a value; a warning
// for each entry that is not a Steam ID written as the plugin compares it.
std::set<SteamId> CheckWhitelist(const nlohmann::json& config, Findings& findings);

// "1 Steam ID is whitelisted.", "2 Steam IDs are whitelisted.".
std::string CountLine(std::size_t ids);

}  // namespace lendwatch::tool
