// doctor's lines on the plugin's files where the host does not look for
// them (Misplaced.h): each file to move, with its move, and the copies and
// older packages that stay, named so that the admin edits the file the
// plugin reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/lendwatch/doctor/Checklist.h"
#include "tools/lendwatch/doctor/Misplaced.h"

namespace lendwatch::tool {

// Whether the file at `path`, which is not there, was reported with the
// move of `stray` to its place.
bool ReportedStray(Checklist& report, const std::string& path, const std::string& wanted,
                   const std::optional<Stray>& stray);

// With --fix: the files to move into the plugin's folder, `plugin` and
// `config` as doctor names them, each printed with its move, then moved all
// or nothing, the last line then saying when the plugin reads them. Whether
// they were moved; when one cannot be, nothing is, and why is said.
bool MovedStrays(Checklist& report, const Misplaced& misplaced, const std::filesystem::path& binaries,
                 const std::string& plugin, const std::string& config);

// The copies and older packages, a note each.
void NoteCopies(Checklist& report, const Misplaced& misplaced, const std::string& plugin,
                const std::string& config);

// A folder that holds none of a server: which folder to run doctor in, and
// the package found in it, to be copied there.
void CheckNoServer(Checklist& report, const std::string& folder);

}  // namespace lendwatch::tool
