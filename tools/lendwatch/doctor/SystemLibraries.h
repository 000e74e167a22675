// doctor's check of the libraries other than the host that Lendwatch.dll
// imports: on Windows, each is in the system folder.
#pragma once

#include "tools/lendwatch/doctor/Checklist.h"
#include "tools/lendwatch/doctor/DllFile.h"

namespace lendwatch::tool {

void CheckSystemLibraries(Checklist& report, const DllFile& plugin);

}  // namespace lendwatch::tool
