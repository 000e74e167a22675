#include "tools/lendwatch/doctor/FileLookup.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

// The near miss of `path`, which is not there, or none.
std::optional<std::string> NearMiss(const std::string& path) {
  const fs::path name = ToFileSystemPath(path);
  const std::string wanted = Shown(name.filename());
  const std::string extension = Shown(name.extension());
  const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string found = Shown(entry.path().filename());
    if (found != wanted && (SameLetters(found, wanted) || SameLetters(found, wanted + ".txt") ||
                            SameLetters(found, wanted + extension))) {
      return path.substr(0, path.size() - wanted.size()) + found;
    }
  }
  return std::nullopt;
}

// Why this account cannot read the file at `path`, which is there, or
// none when it can. Only a regular file is opened: opening a named
// pipe would wait for a writer, and what is not a regular file is reported
// as such by the reading itself.
Problem AccessProblem(const std::string& path) {
  const fs::path name = ToFileSystemPath(path);
  std::error_code error;
  if (!fs::is_regular_file(name, error)) {
    return {};
  }
  errno = 0;
  if (std::ifstream(name).is_open()) {
    return {};
  }
  return lendwatch::ReadProblem(name, errno);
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
  const std::optional<std::string> found = NearMiss(path);
  if (!found) {
    return false;
  }
  const std::string wanted = Shown(ToFileSystemPath(path).filename());
  const std::string shown = Shown(ToFileSystemPath(*found).filename());
  if (SameLetters(shown, wanted)) {
    report.Error(path,
                 fmt::format("there is no {} here, but there is {}: its letters differ in case, "
                             "and this system holds such names to be other files.",
                             wanted, shown),
                 Advice{fmt::format("rename {} to {}.", *found, wanted)});
  } else {
    report.Error(path,
                 fmt::format("there is no {} here, but there is {}, which Explorer shows as {} "
                             "while it hides file name extensions.",
                             wanted, shown, wanted),
                 Advice{fmt::format("rename {} to {} (Explorer shows whole names once View, File name "
                             "extensions is ticked).",
                             *found, wanted)});
  }
  return true;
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
