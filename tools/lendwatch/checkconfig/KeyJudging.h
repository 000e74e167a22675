// The judging of config.json's keys by their records: each value through
// the plugin's own reading of it, and the keys the plugin never reads.
#pragma once

#include <set>
#include <span>

#include <nlohmann/json.hpp>

#include "config/ConfigKeys.h"
#include "host/SteamId.h"
#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// Each of `keys` through the reading its record names; then, where the
// plugin can use the value, through check-config's own checks of the key,
// for the values it reads that are wrong all the same. Returns the Steam IDs
// whitelisted.
std::set<SteamId> JudgeValues(nlohmann::json& config, std::span<const lendwatch::ConfigKey> keys,
                              Findings& findings);

// A warning for each key of `config` that is none of `keys`, with the one
// meant when it differs from one of them in letter case alone.
void CheckKeys(const nlohmann::json& config, std::span<const lendwatch::ConfigKey> keys,
               Findings& findings);

}  // namespace lendwatch::tool
