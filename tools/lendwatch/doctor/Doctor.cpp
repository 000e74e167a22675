#include "tools/lendwatch/doctor/Doctor.h"

#include <cstdio>

#include <fmt/format.h>

#include "cli/ExitCode.h"
#include "host/PluginFiles.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/doctor/Checklist.h"
#include "tools/lendwatch/doctor/ConfigCheck.h"
#include "tools/lendwatch/doctor/DllChecks.h"
#include "tools/lendwatch/doctor/DllFile.h"
#include "tools/lendwatch/doctor/FolderArguments.h"
#include "tools/lendwatch/doctor/Misplaced.h"
#include "tools/lendwatch/doctor/MisplacedChecks.h"
#include "tools/lendwatch/doctor/PlaceCheck.h"
#include "tools/lendwatch/doctor/SystemLibraries.h"
#include "tools/lendwatch/input/Lines.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace {

constexpr int kWillLoad = 0;
constexpr int kFoundWrong = 1;

}  // namespace

int Doctor(const DoctorOptions& given) {
  DoctorOptions options = given;
  options.folder = FolderMeant(given.folder);
  const Place place = FindPlace(FullPath(options.folder));
  // Run in the binaries folder, the lines name the files as the admin gave
  // it; run elsewhere, by their full paths.
  const std::string binaries = Shown(place.folder);
  const std::string folder = place.given_as ? binaries : options.folder;
  const std::string config = InFolder(folder, lendwatch::kConfigPath);
  HideKeyOf(config);
  if (const Problem problem = ArgumentProblem(options)) {
    PrintLine(stderr, "lendwatch: " + *problem);
    return cli::kBadInput;
  }
  SayPlace(place);
  Checklist report;
  if (place.package) {
    CheckPackage(report, place);
    report.Verdict();
    return kFoundWrong;
  }
  if (!place.given_as && !IsBinariesFolder(place.folder)) {
    CheckNoServer(report, Shown(place.folder));
    report.Verdict();
    return kFoundWrong;
  }
  Misplaced misplaced = FindMisplaced(place.folder);
  if (options.fix &&
      MovedStrays(report, misplaced, place.folder, InFolder(folder, kPluginFile), config)) {
    misplaced = FindMisplaced(place.folder);
  }
  const DllFile host = ReadDll(InFolder(folder, kHostFile));
  const DllFile plugin = ReadDll(InFolder(folder, kPluginFile));
  const bool is_host = CheckHost(report, host, plugin, binaries);
  CheckPlugin(report, plugin, binaries, misplaced.plugin);
  CheckHostImports(report, plugin, host, is_host);
  CheckSystemLibraries(report, plugin);
  const bool config_usable =
      CheckConfigFile(report, config, binaries, misplaced.config, options.fix);
  NoteCopies(report, misplaced, InFolder(binaries, kPluginFile),
             InFolder(binaries, lendwatch::kConfigPath));
  if (!options.ask_steam_id.empty()) {
    AskSteam(report, options, config, config_usable);
  }
  report.Verdict();
  return report.problems() == 0 ? kWillLoad : kFoundWrong;
}

}  // namespace lendwatch::tool
