#include "tools/lendwatch/doctor/FileLookup.h"

#include <filesystem>
#include <ios>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "config/OpenedFile.h"
#include "tools/lendwatch/checkconfig/NearMiss.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

// Why this account cannot read the file at `path`, which is there, or
// none when it can. The open does not wait on a named pipe; what is not a
// regular file is reported as such by the reading itself.
Problem AccessProblem(const std::string& path) {
  const fs::path name = ToFileSystemPath(path);
  const OpenedFile file(name, std::ios::in);
  if (file.is_open()) {
    return {};
  }
  return lendwatch::ReadProblem(name, file.error());
}

}  // namespace

Presence Look(const std::string& path) {
  std::error_code error;
  const auto type = fs::status(ToFileSystemPath(path), error).type();
  if (type == fs::file_type::directory) {
    return Presence::kFolder;
  }
  return type == fs::file_type::not_found ? Presence::kMissing : Presence::kFile;
}

bool ReportedNearMiss(Checklist& report, const std::string& path) {
  const std::optional<Finding> near_miss = NearMissFinding(path);
  if (near_miss) {
    report.Findings(path, {*near_miss});
  }
  return near_miss.has_value();
}

bool ReportedUnreadable(Checklist& report, const std::string& path) {
  const Problem problem = AccessProblem(path);
  if (!problem) {
    return false;
  }
  report.Error(path,
               fmt::format("{}: the file is there, but this account may not read it, so "
                           "unpacking it again does not help.",
                           *problem),
               Advice{"give the account the server runs under the right to read it (the file's "
               "Properties, Security), and run lendwatch doctor under that account."});
  return true;
}

}  // namespace lendwatch::tool
