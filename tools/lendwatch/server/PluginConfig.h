// The config.json check-config and ask read when they are given none: the
// plugin's, in the server the tool is run in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lendwatch::tool {

// The config.json the plugin reads in the server the tool is run in.
struct PluginConfig {
  std::optional<std::string> path;  // as the tool's lines name it; none when none is found
  // The first line, saying which file it is by its full path; when none is
  // found, where the tool looked and why it took none.
  std::string said;
};

// The plugin's config.json of the binaries folder FindPlace finds from the
// current folder: named as doctor names its files, relative to the current
// folder when that is the binaries folder, else by its full path. None for
// the release package, whose config.json is a template the plugin never
// reads, nor for a folder that holds none of the server.
PluginConfig FindPluginConfig();

// The config.json a command reads: `given`, or when none is given the
// plugin's (FindPluginConfig), said in a first line. None when none is
// found, said on stderr with `usage`, the command that names one.
std::optional<std::string> ConfigToRead(const std::string& given, std::string_view usage);

}  // namespace lendwatch::tool
