#include "tools/lendwatch/doctor/ConfigCheck.h"

#include <vector>

#include <fmt/format.h>

#include "host/PluginFiles.h"
#include "tools/lendwatch/ask/Ask.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"
#include "tools/lendwatch/doctor/FileLookup.h"
#include "tools/lendwatch/doctor/MisplacedChecks.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

bool CheckConfigFile(Checklist& report, const std::string& path, const std::string& binaries,
                     const std::optional<Stray>& stray) {
  const std::string fix = fmt::format("copy the release package's config.json into {} and put "
                                      "your Steam Web API key in it.",
                                      InFolder(binaries, kPluginFolder));
  switch (Look(path)) {
    case Presence::kMissing:
      if (ReportedNearMiss(report, path) ||
          ReportedStray(report, path, InFolder(binaries, lendwatch::kConfigPath), stray)) {
        return false;
      }
      report.Error(path,
                   "there is no config.json beside Lendwatch.dll, so the plugin stops at load "
                   "(\"Load failed: Can't open config.json\").",
                   fix);
      return false;
    case Presence::kFolder:
      report.Error(path, "is a folder, not a config file.", fix);
      return false;
    case Presence::kFile:
      break;
  }
  if (const Problem problem = UnreadableConfig(path)) {
    report.Error(path, *problem + ".", fix);
    return false;
  }
  if (ReportedUnreadable(report, path)) {
    return false;
  }
  const std::vector<Finding> findings = CheckConfig(path);
  report.Findings(path, findings);
  return ExitCode(findings, false) == 0;
}

void AskSteam(Checklist& report, const DoctorOptions& options, const std::string& config,
              bool config_usable) {
  if (!config_usable) {
    report.Note(config, fmt::format("no share check is sent for {}: the errors above stop it.",
                                    options.ask_steam_id));
    return;
  }
  if (Ask(AskOptions{config, {options.ask_steam_id}, options.https}) != 0) {
    report.Problem();
  }
}

}  // namespace lendwatch::tool
