// The reading of a config file. Calls no host operation: the admin tool
// links it as well as the plugin.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

// Parses the configuration file at `path` into `into`, building it there
// as parsing proceeds. Raises std::runtime_error("Can't open config.json
// (looked for <path>)") when the file cannot be opened or read, and the
// JSON library's parse or out-of-range error when its content is not JSON.
// Text after the first complete value is ignored.
void ParseConfigFile(const std::string& path, nlohmann::json& into);
