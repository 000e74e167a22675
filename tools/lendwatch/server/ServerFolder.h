// The server's binaries folder, found from wherever in the server the admin
// runs the tool: the folder doctor checks, and the one whose config.json
// check-config and ask read when they are given no file (PluginConfig.h);
// the names of the server's files in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lendwatch::tool {

// What the binaries folder holds, from it.
inline constexpr std::string_view kServerProgram = "ShooterGameServer.exe";
inline constexpr std::string_view kHostFile = "version.dll";
inline constexpr std::string_view kPluginFolder = "ArkApi/Plugins/Lendwatch";
inline constexpr std::string_view kPluginFile = "ArkApi/Plugins/Lendwatch/Lendwatch.dll";
// The release package's template of config.json, beside Lendwatch.dll:
// under a name of its own, so that unpacking a newer package over the
// plugin never replaces the admin's config.json.
inline constexpr std::string_view kConfigTemplate =
    "ArkApi/Plugins/Lendwatch/config.template.json";
// The admin tool, which the release package holds beside the ArkApi folder.
inline constexpr std::string_view kToolFile = "lendwatch.exe";
// The binaries folder, from the server's folder.
inline constexpr std::string_view kBinariesInServer = "ShooterGame/Binaries/Win64";

// A path of the file system as UTF-8 text.
std::string Shown(const std::filesystem::path& path);

// `relative`, a path with "/", inside `folder`, written with the system's
// separator; `relative` alone for the current folder.
std::string InFolder(const std::string& folder, std::string_view relative);

// `relative`, a path with "/", written with the system's separator.
std::string WithSeparator(std::string_view relative);

// A folder the server runs from: its program or the plugin host is there.
bool IsBinariesFolder(const std::filesystem::path& folder);

// The release package unpacked where the server does not run: it holds the
// plugin or lendwatch.exe, but is no binaries folder.
bool IsUnpackedPackage(const std::filesystem::path& folder);

// The release packages unpacked in the folders `folder` holds, one level
// down (Explorer's "Extract All" makes a folder named after the zip), in
// the order of their names.
std::vector<std::filesystem::path> PackagesIn(const std::filesystem::path& folder);

// The folder found, and how the folder the tool was run in stands to it.
struct Place {
  std::filesystem::path folder;  // the binaries folder, or the unpacked package
  bool package = false;
  // The folder run in, as a part of it or above it; none when itself.
  std::optional<std::string> given_as;
  std::optional<std::filesystem::path> server;  // a package's: the binaries folder it was unpacked in
};

// `folder`, a path in UTF-8 (empty for the current folder), made full and
// without "." and "..": a relative one from the current folder as the
// admin's shell names it (PWD, while it names that folder), so that a link
// on the way is judged where the admin stands, not where it leads.
std::filesystem::path FullPath(const std::string& folder);

// The binaries folder that `given`, a full path, is or lies in or holds:
// `given` itself when it holds the server's program or the plugin host; the
// folder above it when its last names are those of the plugin's folder
// ArkApi/Plugins/Lendwatch or a folder above that, in any letter case; its
// ShooterGame/Binaries/Win64 (or Binaries/Win64, or Win64) when that is
// one; the release package, when it is one unpacked; and `given` otherwise,
// which then holds none of the server.
Place FindPlace(const std::filesystem::path& given);

}  // namespace lendwatch::tool
