#include "tools/lendwatch/doctor/Misplaced.h"

#include <algorithm>
#include <ios>
#include <string>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "host/PluginFiles.h"
#include "tools/lendwatch/checkconfig/NearMiss.h"
#include "tools/lendwatch/doctor/DllFile.h"
#include "tools/lendwatch/input/FileRead.h"
#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPluginName = "Lendwatch.dll";
// The plugin's folder's own name, which a copy's name starts with.
constexpr std::string_view kPluginFolderName = "Lendwatch";
constexpr std::string_view kConfigName = "config.json";
// How deep below ArkApi/Plugins copies are looked for: a package unpacked
// in the plugin's folder holds its files four folders down.
constexpr int kCopiesDepth = 5;
// What of a config.json is read to tell the plugin's from another plugin's.
constexpr std::size_t kConfigLooked = 64 << 10;

// `relative`, a path with "/", inside `folder`, with the system's separator.
fs::path Under(const fs::path& folder, std::string_view relative) {
  return (folder / ToFileSystemPath(std::string(relative))).make_preferred();
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool IsMissing(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// The plugin's version in the package, for telling two packages apart;
// none when it cannot be read.
std::optional<pe::Version> PluginVersion(const fs::path& dll) {
  const DllFile file = ReadDll(Shown(dll));
  return file.image ? file.image->file_version : std::nullopt;
}

auto Ordered(const std::optional<pe::Version>& version) {
  const pe::Version v = version.value_or(pe::Version{});
  return std::make_tuple(version.has_value(), v.major, v.minor, v.patch, v.build);
}

std::string Named(const std::optional<pe::Version>& version) {
  if (!version) {
    return "without a version";
  }
  return fmt::format("{}.{}.{}.{}", version->major, version->minor, version->patch,
                     version->build);
}

// The packages one folder too deep: in the binaries folder, in
// ArkApi/Plugins and in the plugin's own folder, each holding the plugin.
std::vector<fs::path> PackagesAround(const fs::path& binaries) {
  std::vector<fs::path> found;
  for (const fs::path& folder :
       {binaries, Under(binaries, "ArkApi/Plugins"), Under(binaries, kPluginFolder)}) {
    for (const fs::path& package : PackagesIn(folder)) {
      if (IsFile(Under(package, kPluginFile))) {
        found.push_back(package);
      }
    }
  }
  return found;
}

// A config.json straight in ArkApi/Plugins is the plugin's when it names
// the plugin's key; another plugin's would not.
bool IsPluginsConfig(const fs::path& path) {
  const std::optional<std::string> text = ReadFile(Shown(path), kConfigLooked, std::ios::binary);
  return text && text->find("\"APIKey\"") != std::string::npos;
}

bool IsPluginsFile(std::string_view name) {
  return SameLetters(name, kPluginName) || SameLetters(name, kConfigName);
}

// Whether `name`, a folder's in ArkApi/Plugins, is named for the plugin, as
// Explorer names a copy ("Lendwatch - Copy") or the zip's folder.
bool IsNamedForPlugin(std::string_view name) {
  return name.size() > kPluginFolderName.size() &&
         SameLetters(name.substr(0, kPluginFolderName.size()), kPluginFolderName);
}

bool Within(const fs::path& path, const fs::path& folder) {
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// The Lendwatch.dll and config.json files below `folder`, `depth` folders
// down at most.
void CopiesBelow(const fs::path& folder, int depth, std::vector<fs::path>& copies) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory(error)) {
      if (depth > 1) {
        CopiesBelow(entry.path(), depth - 1, copies);
      }
    } else if (IsPluginsFile(Shown(entry.path().filename()))) {
      copies.push_back(entry.path());
    }
  }
}

std::vector<fs::path> CopiesUnder(const fs::path& binaries) {
  const fs::path plugins = Under(binaries, "ArkApi/Plugins");
  std::vector<fs::path> copies;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(plugins, error)) {
    if (entry.is_directory(error) && IsNamedForPlugin(Shown(entry.path().filename()))) {
      CopiesBelow(entry.path(), kCopiesDepth, copies);
    }
  }
  const fs::path own = Under(binaries, kPluginFolder);
  for (const fs::directory_entry& entry : fs::directory_iterator(own, error)) {
    if (entry.is_directory(error)) {
      CopiesBelow(entry.path(), kCopiesDepth, copies);
    }
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

}  // namespace

Misplaced FindMisplaced(const fs::path& binaries) {
  Misplaced found;
  const fs::path plugins = Under(binaries, "ArkApi/Plugins");
  const fs::path own = Under(binaries, kPluginFolder);
  const fs::path straight_plugin = plugins / ToFileSystemPath(std::string(kPluginName));
  const fs::path straight_config = plugins / ToFileSystemPath(std::string(kConfigName));

  // The newest package first: it is the one taken, when it is no older
  // than the plugin installed; each older one is named, never moved in.
  std::vector<fs::path> packages = PackagesAround(binaries);
  std::stable_sort(packages.begin(), packages.end(), [](const fs::path& a, const fs::path& b) {
    return Ordered(PluginVersion(Under(a, kPluginFile))) >
           Ordered(PluginVersion(Under(b, kPluginFile)));
  });
  const fs::path installed = Under(binaries, kPluginFile);
  const bool has_plugin = !IsMissing(installed);
  std::optional<pe::Version> newest;
  if (has_plugin) {
    newest = PluginVersion(installed);
  } else if (!packages.empty()) {
    newest = PluginVersion(Under(packages.front(), kPluginFile));
  }
  std::optional<fs::path> taken;
  for (const fs::path& package : packages) {
    const std::optional<pe::Version> version = PluginVersion(Under(package, kPluginFile));
    if (Ordered(version) < Ordered(newest)) {
      found.older.push_back(OlderPackage{package, Named(version), Named(newest)});
    } else if (!taken) {
      taken = package;
    }
  }

  if (!has_plugin) {
    if (IsFile(straight_plugin)) {
      found.plugin = Stray{straight_plugin, std::nullopt};
    } else if (taken) {
      found.plugin = Stray{Under(*taken, kPluginFile), taken};
    }
  }
  // A config.json.txt beside the plugin is the admin's file, which the
  // rename of its near miss puts in place: nothing is brought in for it.
  const fs::path config = Under(binaries, kConfigPath);
  if (IsMissing(config) && !NearMissFinding(Shown(config))) {
    if (IsFile(straight_config) && IsPluginsConfig(straight_config)) {
      found.config = Stray{straight_config, std::nullopt};
    } else if (IsFile(Under(binaries, kConfigTemplate))) {
      found.config = Stray{Under(binaries, kConfigTemplate), std::nullopt, true};
    } else if (taken && IsFile(Under(*taken, kConfigPath))) {
      found.config = Stray{Under(*taken, kConfigPath), taken};
    } else if (taken && IsFile(Under(*taken, kConfigTemplate))) {
      found.config = Stray{Under(*taken, kConfigTemplate), taken};
    }
  }

  for (const fs::path& copy : CopiesUnder(binaries)) {
    const bool moved = (found.plugin && found.plugin->path == copy) ||
                       (found.config && found.config->path == copy);
    const bool in_older = std::any_of(found.older.begin(), found.older.end(),
                                      [&](const OlderPackage& older) {
                                        return Within(copy, older.folder);
                                      });
    if (!moved && !in_older) {
      found.copies.push_back(copy);
    }
  }
  for (const fs::path& straight : {straight_plugin, straight_config}) {
    const bool moved = (found.plugin && found.plugin->path == straight) ||
                       (found.config && found.config->path == straight);
    if (!moved && IsFile(straight) &&
        (straight == straight_plugin || IsFile(straight_plugin) || IsPluginsConfig(straight))) {
      found.copies.push_back(straight);
    }
  }
  return found;
}

}  // namespace lendwatch::tool
