// doctor's check of config.json, check-config's findings, and on request
// one share check sent with its key.
#pragma once

#include <optional>
#include <string>

#include "tools/lendwatch/doctor/Checklist.h"
#include "tools/lendwatch/doctor/Doctor.h"
#include "tools/lendwatch/doctor/Misplaced.h"

namespace lendwatch::tool {

// Whether config.json lets the plugin screen players; when it is not there,
// the file that is to be moved to its place, `stray`, when one was found;
// with `carry_out_fixes`, once its fixes that are edits are carried out, as
// check-config --fix does. Its backups are noted as such.
bool CheckConfigFile(Checklist& report, const std::string& path, const std::string& binaries,
                     const std::optional<Stray>& stray, bool carry_out_fixes);

// The share check for options.ask_steam_id, sent when `config_usable`.
void AskSteam(Checklist& report, const DoctorOptions& options, const std::string& config,
              bool config_usable);

}  // namespace lendwatch::tool
