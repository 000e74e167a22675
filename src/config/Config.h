// The plugin's settings, read once from config.json at load.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace lendwatch {

// The configuration document: null until ReadConfig fills it.
extern nlohmann::json Config;

// Parses "<current dir>/ArkApi/Plugins/Lendwatch/config.json" into Config,
// as ParseConfigFile does.
void ReadConfig();

}  // namespace lendwatch
