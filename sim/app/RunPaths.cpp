#include "sim/app/RunPaths.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace {

// Why the session cannot read `path` as its `kind` file, if it cannot. A
// named pipe or a device is named without being opened, which could wait
// for ever.
std::optional<std::string> UnreadableFile(const std::string& path, const char* kind) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) {
    return fmt::format("{}: is a folder, not a {} file", path, kind);
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return fmt::format("{}: is no regular file (a named pipe or a device, say), not a {} file",
                       path, kind);
  }
  if (!std::ifstream(path).is_open()) {
    return fmt::format("{}: cannot read the {} file", path, kind);
  }
  return std::nullopt;
}

// Why the session cannot write its `option` file at `path`, if it cannot;
// an option not given is never a fault. Nothing is created here, and no
// folder ever.
std::optional<std::string> UnwritableFile(const std::string& path, const char* option) {
  if (path.empty()) {
    return std::nullopt;
  }
  if (std::filesystem::is_directory(path)) {
    return fmt::format("{}: the {} file is a folder", path, option);
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    return fmt::format("{}: the folder of the {} file does not exist", path, option);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> BadRunPath(const SessionOptions& session) {
  if (session.server_dir.empty()) {
    if (auto fault = UnreadableFile(session.config_file, "config")) {
      return fault;
    }
  }
  if (!std::filesystem::is_regular_file(session.plugin)) {
    return session.plugin + ": the --plugin file does not exist";
  }
  if (auto fault = UnwritableFile(session.report_file, "--report")) {
    return fault;
  }
  return UnwritableFile(session.log_file, "--log");
}
