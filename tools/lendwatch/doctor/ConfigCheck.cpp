#include "tools/lendwatch/doctor/ConfigCheck.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "config/ConfigKeys.h"
#include "tools/lendwatch/ask/Ask.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"
#include "tools/lendwatch/doctor/FileLookup.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

bool CheckConfigFile(Checklist& report, const std::string& path, const std::string& binaries) {
  const std::string fix = fmt::format("copy the release package's config.json into {} and put "
                                      "your Steam Web API key in it.",
                                      InFolder(binaries, kPluginFolder));
  switch (Look(path)) {
    case Presence::kMissing:
      if (ReportedNearMiss(report, path)) {
        return false;
      }
      report.Error(path,
                   "there is no config.json beside Lendwatch.dll, so the plugin stops at load "
                   "(\"Load failed: Can't open config.json\").",
                   Advice{fix});
      return false;
    case Presence::kFolder:
      report.Error(path, "is a folder, not a config file.", Advice{fix});
      return false;
    case Presence::kFile:
      break;
  }
  if (const Problem problem = UnreadableConfig(path)) {
    report.Error(path, *problem + ".", Advice{fix});
    return false;
  }
  if (ReportedUnreadable(report, path)) {
    return false;
  }
  const std::vector<Finding> findings = CheckConfig(path);
  report.Findings(path, findings);
  // A whitelist entry that matches nobody stops no share check.
  return std::none_of(findings.begin(), findings.end(), [](const Finding& finding) {
    return finding.severity() == Severity::kError && finding.row->effect <= Effect::kScreensNobody;
  });
}

void AskSteam(Checklist& report, const DoctorOptions& options, const std::string& config,
              bool config_usable) {
  if (!config_usable) {
    report.Note(config, fmt::format("no share check is sent for {}: the errors above stop it.",
                                    options.ask_steam_id));
    return;
  }
  if (Ask(AskOptions{config, {options.ask_steam_id}, options.https}) != 0) {
    report.Findings(config, {Finding{&finding::kAskFailed,
                                     "the share check above got no verdict of Steam's.",
                                     Advice{fmt::format(
                                         "mend what its line names: a refused key, copy it "
                                         "again or get a new one from {}; no answer, this "
                                         "machine's network, DNS, firewall or proxy; then run "
                                         "lendwatch doctor --ask {} again.",
                                         kKeyPage, options.ask_steam_id)}}});
  }
}

}  // namespace lendwatch::tool
