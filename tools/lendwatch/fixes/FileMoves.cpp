#include "tools/lendwatch/fixes/FileMoves.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

// The server's own files, which no move may touch.
constexpr std::string_view kUntouchable[] = {kHostFile, kServerProgram};

struct Step {
  fs::path from;
  fs::path to;
  std::vector<fs::path> folders;  // to make before it, the outermost first
};

bool IsMissing(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

bool Untouchable(const fs::path& path) {
  const std::string name = Shown(path.filename());
  return std::any_of(std::begin(kUntouchable), std::end(kUntouchable),
                     [&](std::string_view file) { return SameLetters(name, file); });
}

// Whether this account may add and remove names in `folder`.
bool Writable(const fs::path& folder) {
#if defined(_WIN32)
  // Windows says so only when a file is made or moved: a refused move is
  // undone with those before it.
  (void)folder;
  return true;
#else
  return access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

// The step of `move`, or why it cannot be made; `made` holds the folders
// the steps before it make.
Problem Planned(const Move& move, const fs::path& binaries, std::set<fs::path>& targets,
                std::set<fs::path>& made, Step& step) {
  step.from = ToFileSystemPath(move.from);
  step.to = ToFileSystemPath(move.to);
  std::error_code error;
  if (!Inside(step.from, binaries) || !Inside(step.to, binaries)) {
    return fmt::format("{} or {} is outside the server's binaries folder {}", move.from, move.to,
                       Shown(binaries));
  }
  if (Untouchable(step.from) || Untouchable(step.to)) {
    return fmt::format("moving {} to {} would touch the server's own files", move.from, move.to);
  }
  if (!fs::is_regular_file(fs::symlink_status(step.from, error))) {
    return fmt::format("{} is not a file there any more", move.from);
  }
  if (!IsMissing(step.to) || !targets.insert(step.to.lexically_normal()).second) {
    return fmt::format("{} is there already, and a move never replaces it", move.to);
  }
  fs::path folder = step.to.parent_path();
  for (; IsMissing(folder) && !made.contains(folder); folder = folder.parent_path()) {
    step.folders.insert(step.folders.begin(), folder);
  }
  const bool made_before = made.contains(folder);
  made.insert(step.folders.begin(), step.folders.end());
  if (!made_before && !fs::is_directory(folder, error)) {
    return fmt::format("{} is not a folder", Shown(folder));
  }
  for (const fs::path& writes : {made_before ? step.from.parent_path() : folder,
                                  step.from.parent_path()}) {
    if (!Writable(writes)) {
      return fmt::format("this account may not write in {}", Shown(writes));
    }
  }
  return {};
}

// What was made of `step` so far, undone; false when any of it could not be.
bool Undone(const Step& step, bool moved, std::size_t folders_made) {
  std::error_code error;
  bool undone = true;
  if (moved) {
    fs::rename(step.to, step.from, error);
    undone = !error;
  }
  for (std::size_t at = folders_made; at-- > 0;) {
    undone = fs::remove(step.folders[at], error) && undone;
  }
  return undone;
}

// Carries out `step`: the folders on the way, then the move; on a failure
// undoes what it made, and returns why.
Problem Made(const Step& step) {
  std::error_code error;
  std::size_t folders_made = 0;
  for (const fs::path& folder : step.folders) {
    if (!fs::create_directory(folder, error) || error) {
      Undone(step, false, folders_made);
      return fmt::format("{} cannot be made: {}", Shown(folder), error.message());
    }
    ++folders_made;
  }
  fs::rename(step.from, step.to, error);
  if (error) {
    Undone(step, false, folders_made);
    return fmt::format("{} cannot be moved to {}: {}", Shown(step.from), Shown(step.to),
                       error.message());
  }
  return {};
}

}  // namespace

Problem CarryOutMoves(const std::vector<Move>& moves, const fs::path& binaries) {
  std::vector<Step> steps(moves.size());
  std::set<fs::path> targets;
  std::set<fs::path> made;
  for (std::size_t at = 0; at < moves.size(); ++at) {
    if (Problem problem = Planned(moves[at], binaries, targets, made, steps[at])) {
      return problem;
    }
  }
  for (std::size_t at = 0; at < steps.size(); ++at) {
    if (Problem problem = Made(steps[at])) {
      std::vector<std::string> stranded;
      for (std::size_t done = at; done-- > 0;) {
        if (!Undone(steps[done], true, steps[done].folders.size())) {
          stranded.push_back(fmt::format("{} is now {}", Shown(steps[done].from),
                                         Shown(steps[done].to)));
        }
      }
      if (stranded.empty()) {
        return problem;
      }
      return fmt::format("{}, and undoing the moves before it failed: {}", *problem,
                         fmt::join(stranded, "; "));
    }
  }
  return {};
}

}  // namespace lendwatch::tool
