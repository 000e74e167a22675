#include "tools/lendwatch/server/PluginConfig.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "host/PluginFiles.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/input/Lines.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

// Why the release package's config.json is not taken for the plugin's.
std::string PackageConfigProblem(const Place& place) {
  const std::string problem =
      fmt::format("{} is the release package unpacked, not a server's binaries folder, and its "
                  "config.template.json is a template the plugin never reads",
                  Shown(place.folder));
  if (!place.server) {
    return problem;
  }
  return fmt::format("{}; the server's is {}", problem,
                     InFolder(Shown(*place.server), lendwatch::kConfigPath));
}

// Where the tool looked from `given`, which holds none of the server.
std::string NoServerProblem(const fs::path& given) {
  return fmt::format("found no server's binaries folder from {}: it holds neither {} nor {}, nor "
                     "does a {} in it, and it is not the plugin's folder {} or one above it",
                     Shown(given), kServerProgram, kHostFile, WithSeparator(kBinariesInServer),
                     WithSeparator(kPluginFolder));
}

}  // namespace

PluginConfig FindPluginConfig() {
  const fs::path given = FullPath("");
  const Place place = FindPlace(given);
  if (place.package) {
    return PluginConfig{std::nullopt, PackageConfigProblem(place)};
  }
  if (!place.given_as && !IsBinariesFolder(place.folder)) {
    return PluginConfig{std::nullopt, NoServerProblem(given)};
  }
  const std::string full = InFolder(Shown(place.folder), lendwatch::kConfigPath);
  return PluginConfig{place.given_as ? full : WithSeparator(lendwatch::kConfigPath),
                      fmt::format("Reading the plugin's config.json, {}.", full)};
}

std::optional<std::string> ConfigToRead(const std::string& given, std::string_view usage) {
  if (!given.empty()) {
    HideKeyOf(given);
    return given;
  }
  const PluginConfig config = FindPluginConfig();
  if (!config.path) {
    PrintLine(stderr, fmt::format("lendwatch: {}; run lendwatch in the server's binaries "
                                  "folder, or give the file's path: {}",
                                  config.said, usage));
    return std::nullopt;
  }
  HideKeyOf(*config.path);
  PrintLine(stdout, config.said);
  return config.path;
}

}  // namespace lendwatch::tool
