#include "tools/lendwatch/doctor/ConfigCheck.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "host/PluginFiles.h"
#include "tools/lendwatch/ask/Ask.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"
#include "tools/lendwatch/checkconfig/NearMiss.h"
#include "tools/lendwatch/doctor/FileLookup.h"
#include "tools/lendwatch/doctor/MisplacedChecks.h"
#include "tools/lendwatch/fixes/ConfigFix.h"
#include "tools/lendwatch/fixes/SafeReplace.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace {

// The findings on config.json: check-config's, or, with `fix`, those left
// once --fix has carried out what it can.
std::vector<Finding> ConfigFindings(Checklist& report, const std::string& path, bool fix) {
  if (!fix) {
    std::vector<Finding> findings = CheckConfig(path);
    report.Findings(path, findings);
    return findings;
  }
  const ConfigFixed fixed = FixConfig(path, path, stdout);
  report.Counted(fixed.findings);
  if (fixed.refused) {
    report.Counted({Finding{&finding::kFolder, {}, std::nullopt}});
  }
  if (fixed.changed) {
    report.ConfigChanged();
  }
  return fixed.findings;
}

// The backups --fix kept beside config.json, which are no copies of it.
void NoteBackups(Checklist& report, const std::string& path) {
  for (const std::string& backup : BackupsOf(path)) {
    report.Note(backup, "config.json as it was before lendwatch --fix changed it, kept as a "
                        "backup; the plugin never reads it.");
  }
}

// The folder the admin gave doctor, as the command line takes it again:
// quoted, with a space after it; nothing for the current folder.
std::string FolderArgument(const std::string& folder) {
  return folder.empty() ? std::string() : fmt::format("\"{}\" ", folder);
}

}  // namespace

bool CheckConfigFile(Checklist& report, const std::string& path, const std::string& binaries,
                     const std::optional<Stray>& stray, bool carry_out_fixes) {
  const std::string fix =
      fmt::format("copy the release package's {} into {} as config.json and put your Steam Web "
                  "API key in it.",
                  Shown(ToFileSystemPath(std::string(kConfigTemplate)).filename()),
                  InFolder(binaries, kPluginFolder));
  if (carry_out_fixes && Look(path) == Presence::kMissing) {
    // Printed and counted as it is fixed, or left as it is.
    if (RenamedNearMiss(path, path, stdout)) {
      report.ConfigChanged();
    } else if (NearMissFinding(path)) {
      report.Counted({*NearMissFinding(path)});
      return false;
    }
  }
  switch (Look(path)) {
    case Presence::kMissing:
      if (ReportedNearMiss(report, path) ||
          ReportedStray(report, path, InFolder(binaries, lendwatch::kConfigPath), stray)) {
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
  const std::vector<Finding> findings = ConfigFindings(report, path, carry_out_fixes);
  NoteBackups(report, path);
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
                                         "lendwatch doctor {}--ask {} again.",
                                         kKeyPage, FolderArgument(options.folder),
                                         options.ask_steam_id)}}});
  }
}

}  // namespace lendwatch::tool
