// config.json read and parsed as the plugin reads it, and, when the reading
// stops, why, in the admin's words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/lendwatch/checkconfig/Findings.h"
#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

// The file's text as the plugin's reading gets it: through a stream in text
// mode, which on Windows turns each CR LF into LF. The parser's offsets then
// count the same characters as the tool's, whatever the line ends. At most
// the largest config file read; empty when it cannot be read.
std::string ReadAsThePlugin(const std::string& path);

// The file's bytes as they are, up to the same limit; empty when it cannot
// be read.
std::string ReadBytes(const std::string& path);

// Parses `path`, whose text is `bytes`, with the plugin's own reading; on
// failure null, and the findings say why.
std::optional<nlohmann::json> ParseLikeThePlugin(const std::string& path,
                                                 std::string_view bytes, Findings& findings);

// Why `path` cannot be read as a file at all (a folder, a missing file),
// or none when it can.
Problem PathProblem(const std::string& path);

// Why the config file at `path`, which is there, is not read: it is not a
// regular file (a named pipe, a device), or it is larger than any
// config.json. None when it is read.
Problem UnreadableConfig(const std::string& path);

}  // namespace lendwatch::tool
