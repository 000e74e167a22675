// The files doctor looks for: whether one is there, a file beside it likely
// meant for it when it is not, and whether this account may read it.
#pragma once

#include <string>

#include "tools/lendwatch/doctor/Checklist.h"

namespace lendwatch::tool {

enum class Presence { kFile, kMissing, kFolder };

Presence Look(const std::string& path);

// Whether a file beside `path`, which is not there, likely meant for it
// was found and reported: the same name in other letter case (on a system
// that holds such names apart), or the name with ".txt" or its own
// extension once more after it, which Explorer shows as the name itself
// while it hides extensions.
bool ReportedNearMiss(Checklist& report, const std::string& path);

// Whether the file at `path`, which is there, may not be read, reported so.
bool ReportedUnreadable(Checklist& report, const std::string& path);

}  // namespace lendwatch::tool
