// doctor's checks of the plugin host's version.dll and of Lendwatch.dll:
// each is there and of the form the server loads, the host is the ArkApi
// plugin host, and it exports what the plugin imports from it.
#pragma once

#include <optional>
#include <string>

#include "tools/lendwatch/doctor/Checklist.h"
#include "tools/lendwatch/doctor/DllFile.h"
#include "tools/lendwatch/doctor/Misplaced.h"

namespace lendwatch::tool {

// Reports what `host` is; returns whether it is the ArkApi plugin host, of
// a form the server loads: one that serves `plugin`, or that exports the
// host's names.
bool CheckHost(Checklist& report, const DllFile& host, const DllFile& plugin,
               const std::string& binaries);

// Reports what `plugin` is; when it is not there, the file that is to be
// moved to its place, `stray`, when one was found.
void CheckPlugin(Checklist& report, const DllFile& plugin, const std::string& binaries,
                 const std::optional<Stray>& stray);

// What the plugin imports from the host, held against what `host` exports
// when `is_host`.
void CheckHostImports(Checklist& report, const DllFile& plugin, const DllFile& host,
                      bool is_host);

}  // namespace lendwatch::tool
