// --fix for a config.json: the fixes that are edits of its text (or its
// re-encoding as UTF-8) carried out, in passes, as the well-known fixers
// do, each printed before it is done; what only the admin can do stays
// advice.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// What --fix left of a config file.
struct ConfigFixed {
  std::vector<Finding> findings;  // the file's, as it is now
  bool changed = false;
  bool refused = false;  // a step could not be done, and nothing was changed
};

// The most passes: each checks the file again, as a fix may show or mend
// another finding (cargo fix stops at 4).
inline constexpr int kMostPasses = 4;

// Checks the config file at `path`, shown as `shown` at the start of each
// line, and carries out the fixes it can: in each pass the edits of every
// finding, those that overlap one already taken waiting for the next pass,
// made from the end of the text to its start; the result checked again,
// and not kept when it has a finding the file did not have that no edit
// mends. The file is then replaced, keeping the original as a backup, or,
// when that cannot be done, left as it was, with the reason. Prints the
// findings before, each fix as it is taken, and the findings after.
ConfigFixed FixConfig(const std::string& path, const std::string& shown, std::FILE* to);

// The near miss of config.json at `path` renamed to it, when there is one:
// printed as the finding and the fix, then "fixing: ...", then done.
// Whether `path` is there now; when the rename cannot be done, why, said
// in an error line.
bool RenamedNearMiss(const std::string& path, const std::string& shown, std::FILE* to);

// The last line --fix prints when it changed config.json.
inline constexpr const char* kReadAtStart =
    "The plugin reads config.json only when the server starts: restart the server, or load "
    "the plugin again, for the fixed file to take effect.";

}  // namespace lendwatch::tool
