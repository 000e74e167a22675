// Where doctor was run: the first line, which names the folder checked,
// and the release package found in place of a server's binaries folder.
#pragma once

#include "tools/lendwatch/doctor/Checklist.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

// The first line: the folder checked, by its full path.
void SayPlace(const Place& place);

// The release package, unpacked where the server does not load it.
void CheckPackage(Checklist& report, const Place& place);

}  // namespace lendwatch::tool
