// The plugin's settings, read once from config.json at load.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace lendwatch {

// The configuration document: null until ReadConfig fills it.
extern nlohmann::json Config;

// Parses config.json, at kConfigPath (host/PluginFiles.h) below the host's current dir, into
// Config, as ParseConfigFile does.
void ReadConfig();

}  // namespace lendwatch
