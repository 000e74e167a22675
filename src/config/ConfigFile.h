// The reading of a config file. Calls no host operation: the admin tool
// links it as well as the plugin.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The file system's name of `path`, a path in UTF-8: its UTF-16 form on
// Windows, its bytes as they are elsewhere. Raises utf8::invalid_utf8, an
// exception derived from std::exception, on Windows when `path` is not
// UTF-8.
std::filesystem::path FilePath(const std::string& path);

// Parses the configuration file at `path`, a path in UTF-8, into `into`,
// building it there as parsing proceeds. Raises std::runtime_error("Can't
// open config.json (looked for <path>)") when the file cannot be opened or
// read, and the JSON library's parse or out-of-range error when its content
// is not JSON. Text after the first complete value is ignored.
void ParseConfigFile(const std::string& path, nlohmann::json& into);
