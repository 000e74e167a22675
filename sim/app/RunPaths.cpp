#include "sim/app/RunPaths.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

namespace {

// Why the session cannot read `path` as its `kind` file, or an empty text.
std::string UnreadableFile(const std::string& path, const char* kind) {
  if (std::filesystem::is_directory(path)) {
    return fmt::format("{}: is a folder, not a {} file", path, kind);
  }
  if (!std::ifstream(path).is_open()) {
    return fmt::format("{}: cannot read the {} file", path, kind);
  }
  return {};
}

// Why the session cannot write its `option` file at `path`, or an empty
// text. Nothing is created here, and no folder ever.
std::string UnwritableFile(const std::string& path, const char* option) {
  if (path.empty()) {
    return {};
  }
  if (std::filesystem::is_directory(path)) {
    return fmt::format("{}: the {} file is a folder", path, option);
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    return fmt::format("{}: the folder of the {} file does not exist", path, option);
  }
  return {};
}

}  // namespace

std::string BadRunPath(const SessionOptions& session) {
  std::vector<std::string> faults;
  if (session.server_dir.empty()) {
    faults.push_back(UnreadableFile(session.config_file, "config"));
  }
  if (!std::filesystem::is_regular_file(session.plugin)) {
    faults.push_back(session.plugin + ": the --plugin file does not exist");
  }
  faults.push_back(UnwritableFile(session.report_file, "--report"));
  faults.push_back(UnwritableFile(session.log_file, "--log"));
  for (const std::string& fault : faults) {
    if (!fault.empty()) {
      return fault;
    }
  }
  return {};
}
