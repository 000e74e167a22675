// The plugin's files where the host does not look for them: the release
// package unpacked one folder too deep (Explorer's "Extract All" makes a
// folder named after the zip), Lendwatch.dll and config.json straight in
// ArkApi/Plugins, and other copies of them there, which the plugin never
// reads.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace lendwatch::tool {

// A file to move into the plugin's folder, and where it was found.
struct Stray {
  std::filesystem::path path;
  // The release package it lies in; none when it stands straight in
  // ArkApi/Plugins, or is the template beside Lendwatch.dll.
  std::optional<std::filesystem::path> package;
  bool template_beside = false;  // the package's template in the plugin's folder
};

// A release package found unpacked and not taken from, with its plugin's
// version and the newer one it stands behind.
struct OlderPackage {
  std::filesystem::path folder;
  std::string version;
  std::string newer;  // the version of the package or plugin taken over it
};

struct Misplaced {
  // What is to move into the plugin's folder, for each of its files that is
  // not there; none when nothing found may take its place.
  std::optional<Stray> plugin;
  std::optional<Stray> config;
  // Lendwatch.dll and config.json elsewhere under ArkApi/Plugins: in a
  // folder named for the plugin ("Lendwatch - Copy"), or below the
  // plugin's own, neither moved nor read.
  std::vector<std::filesystem::path> copies;
  std::vector<OlderPackage> older;
};

// What of the plugin lies astray in the binaries folder `binaries`: the
// admin's own files straight in ArkApi/Plugins come before the template
// beside Lendwatch.dll, and that before a package's; of two packages the
// newer; nothing is taken for a file the plugin's folder holds already.
Misplaced FindMisplaced(const std::filesystem::path& binaries);

}  // namespace lendwatch::tool
