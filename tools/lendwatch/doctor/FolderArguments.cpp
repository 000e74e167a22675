#include "tools/lendwatch/doctor/FolderArguments.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/checkconfig/SteamIdNotations.h"
#include "tools/lendwatch/https/Https.h"

namespace lendwatch::tool {

namespace {

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(ToFileSystemPath(path), error);
}

// Why the folder cannot be looked into, or none.
Problem FolderProblem(const std::string& folder) {
  const std::string shown = folder.empty() ? std::string("the current folder") : folder;
  const std::filesystem::path path = ToFileSystemPath(folder.empty() ? std::string(".") : folder);
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::not_found && folder.ends_with('"')) {
    const std::string without = folder.substr(0, folder.size() - 1);
    return fmt::format("{}: there is no such folder; the \" at its end is what cmd.exe makes "
                       "of a backslash before the closing quote; write the folder without "
                       "its last backslash: \"{}\"",
                       shown, without);
  }
  if (type == std::filesystem::file_type::not_found) {
    return fmt::format("{}: there is no such folder", shown);
  }
  if (type != std::filesystem::file_type::directory) {
    return fmt::format("{}: is not a folder; give the server's binaries folder, where its "
                       "version.dll goes",
                       shown);
  }
  std::filesystem::directory_iterator(path, error);
  if (error) {
    return fmt::format("{}: cannot be read ({})", shown, error.message());
  }
  return {};
}

}  // namespace

std::string FolderMeant(const std::string& folder) {
  if (!folder.ends_with('"') || IsFolder(folder)) {
    return folder;
  }
  const std::string without = folder.substr(0, folder.size() - 1);
  return IsFolder(without) ? without : folder;
}

Problem ArgumentProblem(const DoctorOptions& options) {
  if (!options.ask_steam_id.empty()) {
    std::uint64_t id = 0;
    if (Problem problem = SteamIdProblem(options.ask_steam_id, id)) {
      return problem;
    }
    if (Problem problem = SettingsProblem(options.https)) {
      return problem;
    }
  }
  return FolderProblem(options.folder);
}

}  // namespace lendwatch::tool
