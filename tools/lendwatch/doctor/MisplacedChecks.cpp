#include "tools/lendwatch/doctor/MisplacedChecks.h"

#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "host/PluginFiles.h"
#include "tools/lendwatch/fixes/FileMoves.h"
#include "tools/lendwatch/input/Lines.h"
#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

Move MoveOf(const fs::path& from, const std::string& to) {
  return Move{Shown(from), to};
}

// The finding of the file at `path`, which is not there, with the move of
// `stray` to its place, `wanted`, by its full path; the template beside it
// is renamed.
Finding StrayFinding(const std::string& wanted, const Stray& stray) {
  const std::string name = Shown(ToFileSystemPath(wanted).filename());
  const std::string reader = name == "config.json" ? "the plugin never reads it there"
                                                   : "the host does not load it there";
  if (stray.template_beside) {
    return Finding{&finding::kFolder,
                   fmt::format("there is no config.json beside Lendwatch.dll, so the plugin "
                               "stops at load (\"Load failed: Can't open config.json\"); the "
                               "release package's template, {}, is there, under a name of its "
                               "own, so that a newer package unpacked over it never replaces "
                               "your config.json.",
                               Shown(stray.path.filename())),
                   Rename{Shown(stray.path), wanted}};
  }
  if (stray.package) {
    return Finding{&finding::kFolder,
                   fmt::format("there is no {} here, but the release package unpacked in {} "
                               "holds one, {}: Explorer's \"Extract All\" puts the package in a "
                               "folder named after the zip, and {}.",
                               name, Shown(*stray.package), Shown(stray.path), reader),
                   MoveOf(stray.path, wanted)};
  }
  return Finding{&finding::kFolder,
                 fmt::format("there is no {} here, but there is one straight in {}, {}, and {}: "
                             "the plugin's files go in its own folder, {}.",
                             name, WithSeparator("ArkApi/Plugins"), Shown(stray.path), reader,
                             WithSeparator(kPluginFolder)),
                 MoveOf(stray.path, wanted)};
}

}  // namespace

bool ReportedStray(Checklist& report, const std::string& path, const std::string& wanted,
                   const std::optional<Stray>& stray) {
  if (stray) {
    report.Findings(path, {StrayFinding(wanted, *stray)});
  }
  return stray.has_value();
}

bool MovedStrays(Checklist& report, const Misplaced& misplaced, const std::filesystem::path& binaries,
                 const std::string& plugin, const std::string& config) {
  const std::string folder = Shown(binaries);
  std::vector<std::pair<std::string, Finding>> found;
  if (misplaced.plugin) {
    found.emplace_back(plugin, StrayFinding(InFolder(folder, kPluginFile), *misplaced.plugin));
  }
  if (misplaced.config) {
    found.emplace_back(config,
                       StrayFinding(InFolder(folder, lendwatch::kConfigPath), *misplaced.config));
  }
  // A rename is a move inside one folder, made with the others, all or
  // nothing.
  std::vector<Move> moves;
  for (const auto& [path, finding] : found) {
    PrintFindings(path, {finding}, stdout);
    if (const Rename* rename = std::get_if<Rename>(&*finding.fix)) {
      moves.push_back(Move{rename->from, rename->to});
    } else {
      moves.push_back(std::get<Move>(*finding.fix));
    }
  }
  for (const auto& [path, finding] : found) {
    PrintLine(stdout, fmt::format("{}: fixing: {}", path, Rendered(*finding.fix)));
  }
  if (moves.empty()) {
    return false;
  }
  if (const Problem problem = CarryOutMoves(moves, binaries)) {
    PrintLine(stdout, fmt::format("{}: error: nothing was moved: {}.", found.front().first,
                                  *problem));
    return false;
  }
  report.ConfigChanged();
  return true;
}

void NoteCopies(Checklist& report, const Misplaced& misplaced, const std::string& plugin,
                const std::string& config) {
  for (const fs::path& copy : misplaced.copies) {
    const std::string shown = Shown(copy);
    if (SameLetters(Shown(copy.filename()), "config.json")) {
      report.Note(shown, fmt::format("another copy of config.json, which the plugin never "
                                     "reads: it reads {} alone, so edit that one.",
                                     config));
    } else {
      report.Note(shown, fmt::format("another copy of Lendwatch.dll, which the host does not "
                                     "load: it loads {} alone.",
                                     plugin));
    }
  }
  for (const OlderPackage& older : misplaced.older) {
    report.Note(Shown(older.folder),
                fmt::format("an older release package, unpacked (its Lendwatch.dll is version "
                            "{}, the newer one {}): nothing is moved from it.",
                            older.version, older.newer));
  }
}

void CheckNoServer(Checklist& report, const std::string& folder) {
  const std::vector<fs::path> packages = PackagesIn(ToFileSystemPath(folder));
  const std::string binaries =
      fmt::format("the server's binaries folder, the one that holds {} ({} in the server's "
                  "folder)",
                  kServerProgram, WithSeparator(kBinariesInServer));
  const std::string or_given = "or give that folder's path: lendwatch doctor FOLDER.";
  if (packages.empty()) {
    report.Error(folder,
                 fmt::format("found no server here: the plugin loads only from a server's "
                             "binaries folder, the one that holds {}.",
                             kServerProgram),
                 Advice{fmt::format("run lendwatch doctor in {}, {}", binaries, or_given)});
    return;
  }
  const std::string package = Shown(packages.front());
  report.Error(folder,
               fmt::format("found no server here, only the release package unpacked in {}: the "
                           "plugin loads only from a server's binaries folder, the one that "
                           "holds {}.",
                           package, kServerProgram),
               Advice{fmt::format("copy what {} holds (the ArkApi folder, {} and the guide) into "
                                  "{}, then run lendwatch doctor there, {}",
                                  package, kToolFile, binaries, or_given)});
}

}  // namespace lendwatch::tool
