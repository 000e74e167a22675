#include "tools/lendwatch/doctor/DllChecks.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tools/lendwatch/doctor/MisplacedChecks.h"
#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

namespace lendwatch::tool {

namespace {

constexpr char kUnpackPluginAgain[] = "unpack Lendwatch.dll from the release package again.";

// What the plugin imports from the host, or null when nothing.
const pe::ImportedLibrary* HostImports(const pe::Image& plugin) {
  const auto found = std::find_if(
      plugin.imports.begin(), plugin.imports.end(),
      [](const pe::ImportedLibrary& library) { return SameLetters(library.name, kHostFile); });
  return found == plugin.imports.end() ? nullptr : &*found;
}

// The imported names that `host` does not export.
std::vector<std::string> Missing(const std::vector<std::string>& imported,
                                 const pe::Image& host) {
  const std::set<std::string> exported(host.exports.begin(), host.exports.end());
  std::vector<std::string> missing;
  std::copy_if(imported.begin(), imported.end(), std::back_inserter(missing),
               [&](const std::string& name) { return !exported.contains(name); });
  return missing;
}

bool Exports(const pe::Image& image, std::string_view part) {
  return std::any_of(image.exports.begin(), image.exports.end(),
                     [&](const std::string& name) { return name.find(part) != name.npos; });
}

// Whether `host` serves the plugin that imports `wanted` from it: it
// exports some of those names.
bool ServesPlugin(const pe::Image& host, const pe::ImportedLibrary* wanted) {
  return wanted != nullptr &&
         Missing(wanted->functions, host).size() < wanted->functions.size();
}

// Whether `file`, which is there, reads as a DLL of the form the server
// loads; when not, reports why, with `fix`.
bool ReportedUsable(Checklist& report, const DllFile& file, const std::string& fix) {
  if (!file.image && file.presence == Presence::kFile && ReportedUnreadable(report, file.path)) {
    return false;
  }
  if (!file.image) {
    report.Error(file.path, file.problem, Advice{fix});
    return false;
  }
  if (const Problem problem = FormProblem(*file.image)) {
    report.Error(file.path, *problem, Advice{fix});
    return false;
  }
  return true;
}

}  // namespace

bool CheckHost(Checklist& report, const DllFile& host, const DllFile& plugin,
               const std::string& binaries) {
  const std::string fix = fmt::format("install the ArkApi plugin host: its version.dll goes in "
                                      "{}, beside the server's {}, in place of this one.",
                                      binaries, kServerProgram);
  if (host.presence == Presence::kMissing) {
    if (ReportedNearMiss(report, host.path)) {
      return false;
    }
    report.Error(host.path, "there is no version.dll here, so the server loads no plugins.",
                 Advice{fmt::format("install the ArkApi plugin host in {}, beside the server's {}, "
                             "or run lendwatch doctor in the folder that holds {} ({}).",
                             binaries, kServerProgram, kServerProgram,
                             WithSeparator(kBinariesInServer))});
    return false;
  }
  if (!ReportedUsable(report, host, fix)) {
    return false;
  }
  const pe::ImportedLibrary* wanted = plugin.image ? HostImports(*plugin.image) : nullptr;
  const bool host_names = Exports(*host.image, "ArkApi");
  if (ServesPlugin(*host.image, wanted) || (wanted == nullptr && host_names)) {
    report.Ok(host.path, fmt::format("the ArkApi plugin host ({} exported functions).",
                                     host.image->exports.size()));
    return true;
  }
  if (host_names) {
    // The host's names, as another compiler decorates them: the plugin's
    // own line below says what that means for it.
    report.Ok(host.path, fmt::format("the ArkApi plugin host of another build ({} exported "
                                     "functions, none under the names Lendwatch.dll asks for).",
                                     host.image->exports.size()));
    return true;
  }
  if (Exports(*host.image, "GetFileVersionInfo")) {
    report.Error(host.path,
                 "this version.dll is Windows' own, the library of file versions (it exports "
                 "GetFileVersionInfoW, VerQueryValueW, ...), not the ArkApi plugin host, so the "
                 "server loads no plugins.",
                 Advice{fix});
    return false;
  }
  report.Error(host.path,
               fmt::format("this version.dll is another program's, not the ArkApi plugin "
                           "host: it exports none of the host's functions ({} exported: {}), "
                           "so the server loads no plugins.",
                           host.image->exports.size(),
                           host.image->exports.empty() ? std::string("none")
                                                       : FirstNames(host.image->exports)),
               Advice{fix});
  return false;
}

void CheckPlugin(Checklist& report, const DllFile& plugin, const std::string& binaries,
                 const std::optional<Stray>& stray) {
  if (plugin.presence == Presence::kMissing) {
    if (ReportedNearMiss(report, plugin.path) ||
        ReportedStray(report, plugin.path, InFolder(binaries, kPluginFile), stray)) {
      return;
    }
    report.Error(plugin.path, "there is no Lendwatch.dll here.",
                 Advice{fmt::format("unpack the release package into {}, the server's binaries "
                             "folder: its ArkApi folder holds {}.",
                             binaries, WithSeparator(kPluginFile))});
    return;
  }
  if (!ReportedUsable(report, plugin, kUnpackPluginAgain)) {
    return;
  }
  const std::optional<pe::Version> version = plugin.image->file_version;
  report.Ok(plugin.path,
            version ? fmt::format("a 64-bit Windows DLL, version {}.{}.{}.{}.", version->major,
                                  version->minor, version->patch, version->build)
                    : std::string("a 64-bit Windows DLL, without a version resource."));
}

void CheckHostImports(Checklist& report, const DllFile& plugin, const DllFile& host,
                      bool is_host) {
  if (!plugin.image) {
    return;
  }
  const pe::ImportedLibrary* imports = HostImports(*plugin.image);
  if (imports == nullptr || imports->functions.empty()) {
    report.Error(plugin.path,
                 "imports nothing from the plugin host's version.dll, so it is no plugin of "
                 "this host.",
                 Advice{kUnpackPluginAgain});
    return;
  }
  const std::size_t count = imports->functions.size();
  if (!is_host) {
    report.Note(plugin.path,
                fmt::format("the {} functions it imports from version.dll are not checked: "
                            "there is no plugin host here to hold them against.",
                            count));
    return;
  }
  const std::vector<std::string> missing = Missing(imports->functions, *host.image);
  if (missing.empty()) {
    report.Ok(plugin.path,
              fmt::format("the {} functions it imports from version.dll are all there.", count));
    return;
  }
  const std::string how_many =
      missing.size() == count
          ? fmt::format("none of the {} functions it imports from version.dll is there", count)
          : fmt::format("{} of the {} functions it imports from version.dll {} not there",
                        missing.size(), count, missing.size() == 1 ? "is" : "are");
  report.Error(
      plugin.path,
      fmt::format("{}: {}. This Lendwatch.dll was built for another build of the plugin host, "
                  "so Windows will not load it, and the server log shows no Lendwatch line.",
                  how_many, FirstNames(missing)),
      Advice{"this package holds no Lendwatch.dll for this server's build of the host, and the host "
      "must stay as it is, since the server's other plugins run on it: what serves is a "
      "Lendwatch.dll built for this host (see \"A server whose host is built otherwise\" in "
      "Lendwatch-Admin-Guide.txt)."});
}

}  // namespace lendwatch::tool
