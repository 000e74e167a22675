#include "tools/lendwatch/Doctor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/ExitCode.h"
#include "config/ConfigFile.h"
#include "host/PluginFiles.h"
#include "tools/lendwatch/Ask.h"
#include "tools/lendwatch/CheckConfig.h"
#include "tools/lendwatch/ConfigParse.h"
#include "tools/lendwatch/FileRead.h"
#include "tools/lendwatch/Problem.h"
#include "tools/lendwatch/ServerFolder.h"
#include "tools/lendwatch/SteamIdNotations.h"
#include "tools/lendwatch/Text.h"
#include "tools/pe/Pe.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

constexpr int kWillLoad = 0;
constexpr int kFoundWrong = 1;

// How many of the missing names an error line shows.
constexpr std::size_t kNamesShown = 3;

// What the verdict says follows from the problems found, by their
// heaviest effect.
std::string_view Follows(Effect effect, std::size_t problems) {
  switch (effect) {
    case Effect::kScreensWhitelisted:
      return problems == 1 ? "the plugin loads and screens players here, but screens the "
                             "players that whitelist entry was meant to let through as well"
                           : "the plugin loads and screens players here, but screens the "
                             "players those whitelist entries were meant to let through as well";
    case Effect::kNotAsMeant:
      return "the plugin loads here, but does not do what config.json says";
    case Effect::kKicksNobody:
      return "the plugin loads and screens players here, but kicks nobody";
    case Effect::kScreensNobody:
      return "the plugin loads here, but screens nobody";
    case Effect::kWillNotLoad:
    case Effect::kNone:
      break;
  }
  return "the plugin will not load here";
}

// One line a check, "PATH: ok: ...", "PATH: error: ..." followed by
// "PATH: fix: ...", or "PATH: note: ...", as check-config writes its
// findings; counts the problems, and keeps the heaviest effect of those
// found, which the verdict says.
class Checklist {
 public:
  void Ok(const std::string& path, const std::string& text) {
    fmt::print("{}: ok: {}\n", path, text);
  }
  void Note(const std::string& path, const std::string& text) {
    Findings(path, {Finding{&finding::kNote, text, std::nullopt}});
  }
  void Error(const std::string& path, const std::string& text, Fix fix) {
    Findings(path, {Finding{&finding::kFolder, text, std::move(fix)}});
  }
  // Findings of the table's rows, check-config's among them: each weighs
  // as its row says, in both commands.
  void Findings(const std::string& path, const std::vector<Finding>& findings) {
    PrintFindings(path, findings, stdout);
    std::fflush(stdout);
    for (const Finding& finding : findings) {
      if (finding.severity() == Severity::kError) {
        Problem(finding.row->effect);
      }
    }
  }
  void Problem(Effect effect) {
    ++problems_;
    // The effects are listed from the heaviest: the lowest found decides.
    effect_ = std::min(effect_, effect);
  }
  std::size_t problems() const { return problems_; }

  // The last line.
  void Verdict() const {
    if (problems_ == 0) {
      fmt::print("The plugin will load and screen players here.\n");
      return;
    }
    fmt::print("{} {} to fix: until then {}.\n", problems_,
               problems_ == 1 ? "problem" : "problems", Follows(effect_, problems_));
  }

 private:
  std::size_t problems_ = 0;
  Effect effect_ = Effect::kNone;
};

enum class Presence { kFile, kMissing, kFolder };

Presence Look(const std::string& path) {
  std::error_code error;
  const auto type = std::filesystem::status(ToFileSystemPath(path), error).type();
  if (type == std::filesystem::file_type::directory) {
    return Presence::kFolder;
  }
  return type == std::filesystem::file_type::not_found ? Presence::kMissing : Presence::kFile;
}

// ---- Where doctor was run ----

// The first line: the folder checked, by its full path.
void SayPlace(const Place& place) {
  const std::string folder = Shown(place.folder);
  if (place.package) {
    fmt::print("Checking {}: the release package, unpacked, not a server's binaries folder.\n",
               folder);
  } else if (!place.given_as.empty()) {
    fmt::print("Checking the server's binaries folder {}, {}.\n", folder, place.given_as);
  } else if (IsBinariesFolder(place.folder)) {
    fmt::print("Checking the server's binaries folder {}.\n", folder);
  } else {
    fmt::print("Checking {} as the server's binaries folder: it holds neither {} nor {}.\n",
               folder, kServerProgram, kHostFile);
  }
}

void CheckPackage(Checklist& report, const Place& place) {
  const std::string copy = fmt::format("copy what this folder holds (the ArkApi folder, {} and "
                                       "the guide) into ",
                                       kToolFile);
  report.Error(Shown(place.folder),
               "this is the release package unpacked, not yet in the server: the server loads "
               "the plugin only from its binaries folder.",
               Advice{place.server
                   ? fmt::format("{}{}, the server's binaries folder, then run lendwatch doctor "
                                 "there.",
                                 copy, Shown(*place.server))
                   : fmt::format("{}the server's binaries folder, {} in the server's folder, "
                                 "beside {}; then run lendwatch doctor there.",
                                 copy, WithSeparator(kBinariesInServer), kServerProgram)});
}

// ---- Files that are there under another name, or that may not be read ----

// A file beside `path`, which is not there, likely meant for it: the same
// name in other letter case (on a system that holds such names apart), or
// the name with ".txt" or its own extension once more after it, which
// Explorer shows as the name itself while it hides extensions.
std::optional<std::string> NearMiss(const std::string& path) {
  const fs::path name = ToFileSystemPath(path);
  const std::string wanted = Shown(name.filename());
  const std::string extension = Shown(name.extension());
  const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string found = Shown(entry.path().filename());
    if (found != wanted && (SameLetters(found, wanted) || SameLetters(found, wanted + ".txt") ||
                            SameLetters(found, wanted + extension))) {
      return path.substr(0, path.size() - wanted.size()) + found;
    }
  }
  return std::nullopt;
}

// Whether a near miss of `path`, which is not there, was found and reported.
bool ReportedNearMiss(Checklist& report, const std::string& path) {
  const std::optional<std::string> found = NearMiss(path);
  if (!found) {
    return false;
  }
  const std::string wanted = Shown(ToFileSystemPath(path).filename());
  const std::string shown = Shown(ToFileSystemPath(*found).filename());
  if (SameLetters(shown, wanted)) {
    report.Error(path,
                 fmt::format("there is no {} here, but there is {}: its letters differ in case, "
                             "and this system holds such names to be other files.",
                             wanted, shown),
                 Advice{fmt::format("rename {} to {}.", *found, wanted)});
  } else {
    report.Error(path,
                 fmt::format("there is no {} here, but there is {}, which Explorer shows as {} "
                             "while it hides file name extensions.",
                             wanted, shown, wanted),
                 Advice{fmt::format("rename {} to {} (Explorer shows whole names once View, File name "
                             "extensions is ticked).",
                             *found, wanted)});
  }
  return true;
}

// Why this account cannot read the file at `path`, which is there, or
// none when it can. Only a regular file is opened: opening a named
// pipe would wait for a writer, and what is not a regular file is reported
// as such by the reading itself.
Problem AccessProblem(const std::string& path) {
  const fs::path name = ToFileSystemPath(path);
  std::error_code error;
  if (!fs::is_regular_file(name, error)) {
    return {};
  }
  errno = 0;
  if (std::ifstream(name).is_open()) {
    return {};
  }
  return lendwatch::ReadProblem(name, errno);
}

// Whether the file at `path`, which is there, may not be read, reported so.
bool ReportedUnreadable(Checklist& report, const std::string& path) {
  const Problem problem = AccessProblem(path);
  if (!problem) {
    return false;
  }
  report.Error(path,
               fmt::format("{}: the file is there, but this account may not read it, so "
                           "unpacking it again does not help.",
                           *problem),
               Advice{"give the account the server runs under the right to read it (the file's "
               "Properties, Security), and run lendwatch doctor under that account."});
  return true;
}

// A DLL of the folder as read: its tables, or why they cannot be had.
struct DllFile {
  std::string path;
  Presence presence = Presence::kMissing;
  std::optional<pe::Image> image;
  std::string problem;  // why a file that is there cannot be used
};

// The largest DLL doctor reads: the plugin host's version.dll and
// Lendwatch.dll are a few MiB each.
constexpr std::uintmax_t kLargestDll = std::uintmax_t{16} << 20;

DllFile ReadDll(const std::string& path) {
  DllFile dll{path, Look(path), std::nullopt, {}};
  if (dll.presence == Presence::kFolder) {
    dll.problem = "is a folder, not a DLL.";
  }
  if (dll.presence != Presence::kFile) {
    return dll;
  }
  if (const Problem problem = UnreadableFile(path, kLargestDll, "a DLL")) {
    dll.problem = *problem + ".";
    return dll;
  }
  const std::optional<std::string> bytes = ReadFile(path, kLargestDll, std::ios::binary);
  if (!bytes) {
    dll.problem = "cannot be read.";
    return dll;
  }
  try {
    dll.image = pe::Read(*bytes);
  } catch (const pe::Error& error) {
    dll.problem = fmt::format("cannot be read as a DLL: {}.", error.what());
  }
  return dll;
}

// Why the server cannot load the DLL whatever it holds, or none:
// the server is a 64-bit x86 program.
Problem FormProblem(const pe::Image& image) {
  if (!image.dll) {
    return "is a Windows program, not a DLL.";
  }
  if (image.machine != pe::kMachineAmd64 || !image.pe32_plus) {
    return fmt::format("is a {} DLL; the server is a 64-bit x86 program and loads only "
                       "64-bit x86 DLLs.",
                       pe::MachineName(image.machine));
  }
  return {};
}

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

// One <source-name> of a mangled name, "<length><identifier>", taken off
// the front of `rest`; null when `rest` does not start with one.
std::optional<std::string_view> SourceName(std::string_view& rest) {
  std::size_t length = 0;
  const char* end = rest.data() + rest.size();
  const auto [after, error] = std::from_chars(rest.data(), end, length);
  if (error != std::errc() || length == 0 || length > static_cast<std::size_t>(end - after)) {
    return std::nullopt;
  }
  const std::string_view name(after, length);
  rest.remove_prefix(static_cast<std::size_t>(after - rest.data()) + length);
  return name;
}

// One name of a scope or a function, with its ABI tags
// ("GetCurrentDir[abi:cxx11]"), taken off the front of `rest`.
std::optional<std::string> TaggedName(std::string_view& rest) {
  const std::optional<std::string_view> name = SourceName(rest);
  if (!name) {
    return std::nullopt;
  }
  std::string shown(*name);
  while (rest.starts_with('B')) {
    rest.remove_prefix(1);
    const std::optional<std::string_view> tag = SourceName(rest);
    if (!tag) {
      return std::nullopt;
    }
    shown += fmt::format("[abi:{}]", *tag);
  }
  return shown;
}

// A function's name in the form a programmer writes it, without its
// parameters ("API::Requests::CreateGetRequest"), as GCC and Clang mangle
// it when it is a plain name: one name, or names nested in namespaces and
// classes ("_ZN3API8Requests16CreateGetRequestE..."). Any other name, a
// template's or MSVC's among them, is shown as it is. The names come from
// an untrusted file: this reading costs no more than the name's length, while
// a full demangler follows references that let a short name stand for text
// that doubles with each nesting.
std::string Readable(const std::string& name) {
  std::string_view rest = name;
  if (!rest.starts_with("_Z")) {
    return name;
  }
  rest.remove_prefix(2);
  if (!rest.starts_with('N')) {
    const std::optional<std::string> alone = TaggedName(rest);
    return alone && !rest.starts_with('I') ? *alone : name;
  }
  rest.remove_prefix(1);
  while (!rest.empty() && std::string_view("rVKRO").find(rest.front()) != std::string_view::npos) {
    rest.remove_prefix(1);  // the qualifiers of a member function
  }
  std::vector<std::string> scopes;
  while (!rest.starts_with('E')) {
    const std::optional<std::string> scope = TaggedName(rest);
    if (!scope) {
      return name;
    }
    scopes.push_back(*scope);
  }
  return scopes.empty() ? name : fmt::format("{}", fmt::join(scopes, "::"));
}

// "a, b, c and 4 more": the first few names, readable.
std::string FirstNames(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  std::transform(names.begin(), names.begin() + std::min(names.size(), kNamesShown),
                 std::back_inserter(shown), Readable);
  const std::string more =
      names.size() > kNamesShown ? fmt::format(" and {} more", names.size() - kNamesShown) : "";
  return fmt::format("{}{}", fmt::join(shown, ", "), more);
}

// ---- The checks, in the order they are printed ----

constexpr char kUnpackPluginAgain[] = "unpack Lendwatch.dll from the release package again.";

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

// Whether `host` is the ArkApi plugin host, of a form the server loads:
// one that exports some of what the plugin imports, or the host's names.
bool IsPluginHost(const DllFile& host, const DllFile& plugin) {
  if (!host.image || FormProblem(*host.image)) {
    return false;
  }
  const pe::ImportedLibrary* wanted = plugin.image ? HostImports(*plugin.image) : nullptr;
  return Exports(*host.image, "ArkApi") ||
         (wanted != nullptr &&
          Missing(wanted->functions, *host.image).size() < wanted->functions.size());
}

void CheckHost(Checklist& report, const DllFile& host, const DllFile& plugin,
               const std::string& binaries) {
  const std::string fix = fmt::format("install the ArkApi plugin host: its version.dll goes in "
                                      "{}, beside the server's {}, in place of this one.",
                                      binaries, kServerProgram);
  if (host.presence == Presence::kMissing) {
    if (ReportedNearMiss(report, host.path)) {
      return;
    }
    report.Error(host.path, "there is no version.dll here, so the server loads no plugins.",
                 Advice{fmt::format("install the ArkApi plugin host in {}, beside the server's {}, "
                             "or run lendwatch doctor in the folder that holds {} ({}).",
                             binaries, kServerProgram, kServerProgram,
                             WithSeparator(kBinariesInServer))});
    return;
  }
  if (!ReportedUsable(report, host, fix)) {
    return;
  }
  const pe::ImportedLibrary* wanted = plugin.image ? HostImports(*plugin.image) : nullptr;
  const bool serves_plugin = wanted != nullptr && Missing(wanted->functions, *host.image).size() <
                                                       wanted->functions.size();
  if (serves_plugin || (wanted == nullptr && Exports(*host.image, "ArkApi"))) {
    report.Ok(host.path, fmt::format("the ArkApi plugin host ({} exported functions).",
                                     host.image->exports.size()));
  } else if (Exports(*host.image, "ArkApi")) {
    // The host's names, as another compiler decorates them: the plugin's
    // own line below says what that means for it.
    report.Ok(host.path, fmt::format("the ArkApi plugin host of another build ({} exported "
                                     "functions, none under the names Lendwatch.dll asks for).",
                                     host.image->exports.size()));
  } else if (Exports(*host.image, "GetFileVersionInfo")) {
    report.Error(host.path,
                 "is Windows' own version.dll, the library of file versions (it exports "
                 "GetFileVersionInfoW, VerQueryValueW, ...), not the ArkApi plugin host, so the "
                 "server loads no plugins.",
                 Advice{fix});
  } else {
    report.Error(host.path,
                 fmt::format("is another program's version.dll, not the ArkApi plugin host: it "
                             "exports none of the host's functions ({} exported: {}), so the "
                             "server loads no plugins.",
                             host.image->exports.size(),
                             host.image->exports.empty() ? std::string("none")
                                                         : FirstNames(host.image->exports)),
                 Advice{fix});
  }
}

void CheckPlugin(Checklist& report, const DllFile& plugin, const std::string& binaries) {
  if (plugin.presence == Presence::kMissing) {
    if (ReportedNearMiss(report, plugin.path)) {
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

#if defined(_WIN32)
// The system folder, where Windows keeps its own libraries: looked into,
// never loaded from.
std::filesystem::path SystemFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  folder.resize(length < folder.size() ? length : 0);
  return std::filesystem::path(folder);
}
#endif

void CheckSystemLibraries(Checklist& report, const DllFile& plugin) {
  if (!plugin.image) {
    return;
  }
  std::vector<std::string> others;
  for (const pe::ImportedLibrary& library : plugin.image->imports) {
    if (!SameLetters(library.name, kHostFile)) {
      others.push_back(library.name);
    }
  }
  if (others.empty()) {
    return;
  }
#if defined(_WIN32)
  const std::filesystem::path system = SystemFolder();
  std::vector<std::string> missing;
  std::copy_if(others.begin(), others.end(), std::back_inserter(missing),
               [&](const std::string& name) {
                 std::error_code error;
                 return system.empty() ||
                        !std::filesystem::is_regular_file(system / ToFileSystemPath(name), error);
               });
  if (missing.empty()) {
    report.Ok(plugin.path, fmt::format("the other libraries it imports are in the system "
                                       "folder ({}): {}.",
                                       Shown(system), FirstNames(others)));
    return;
  }
  report.Error(plugin.path,
               fmt::format("it imports {}, not in the system folder ({}), so Windows will not "
                           "load it.",
                           FirstNames(missing), Shown(system)),
               Advice{"install the Windows component that brings them, or a build of Lendwatch "
               "that does without them."});
#else
  report.Note(plugin.path, fmt::format("the other libraries it imports ({}) are looked for "
                                       "on Windows only: not checked here.",
                                       FirstNames(others)));
#endif
}

// Whether config.json lets the plugin screen players, by check-config's
// findings.
bool CheckConfigFile(Checklist& report, const std::string& path, const std::string& binaries) {
  const std::string fix = fmt::format("copy the release package's config.json into {} and put "
                                      "your Steam Web API key in it.",
                                      InFolder(binaries, "ArkApi/Plugins/Lendwatch"));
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

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(ToFileSystemPath(path), error);
}

// cmd.exe takes a backslash before a closing quote for a quote inside the
// argument, so "C:\Ark Server\" arrives as C:\Ark Server". The folder meant,
// without that quote, when there is one of that name; else `folder`.
std::string FolderMeant(const std::string& folder) {
  if (!folder.ends_with('"')) {
    return folder;
  }
  const std::string without = folder.substr(0, folder.size() - 1);
  return IsFolder(without) ? without : folder;
}

// Why the folder cannot be looked into, or none.
Problem FolderProblem(const std::string& folder) {
  const std::string shown = folder.empty() ? std::string("the current folder") : folder;
  const std::filesystem::path path = ToFileSystemPath(folder.empty() ? std::string(".") : folder);
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::not_found && folder.ends_with('"')) {
    const std::string without = folder.substr(0, folder.size() - 1);
    return fmt::format("{}: there is no such folder; the \" at its end is what cmd.exe makes "
                       "of a backslash before the closing quote; write the folder without "
                       "its last backslash: \"{}\"",
                       shown, without);
  }
  if (type == std::filesystem::file_type::not_found) {
    return fmt::format("{}: there is no such folder", shown);
  }
  if (type != std::filesystem::file_type::directory) {
    return fmt::format("{}: is not a folder; give the server's binaries folder, where its "
                       "version.dll goes",
                       shown);
  }
  std::filesystem::directory_iterator(path, error);
  if (error) {
    return fmt::format("{}: cannot be read ({})", shown, error.message());
  }
  return {};
}

// Why the arguments cannot be used, or none.
Problem ArgumentProblem(const DoctorOptions& options) {
  if (!options.ask_steam_id.empty()) {
    std::uint64_t id = 0;
    if (Problem problem = SteamIdProblem(options.ask_steam_id, id)) {
      return problem;
    }
    if (Problem problem = SettingsProblem(options.https)) {
      return problem;
    }
  }
  return FolderProblem(options.folder);
}

}  // namespace

int Doctor(const DoctorOptions& given) {
  DoctorOptions options = given;
  options.folder = FolderMeant(given.folder);
  if (const Problem problem = ArgumentProblem(options)) {
    fmt::print(stderr, "lendwatch: {}\n", *problem);
    return cli::kBadInput;
  }
  const Place place = FindPlace(FullPath(options.folder));
  SayPlace(place);
  Checklist report;
  if (place.package) {
    CheckPackage(report, place);
    report.Verdict();
    return kFoundWrong;
  }
  // Run in the binaries folder, the lines name the files as the admin gave
  // it; run elsewhere, by their full paths.
  const std::string binaries = Shown(place.folder);
  const std::string folder = place.given_as.empty() ? options.folder : binaries;
  const DllFile host = ReadDll(InFolder(folder, kHostFile));
  const DllFile plugin = ReadDll(InFolder(folder, kPluginFile));
  const std::string config = InFolder(folder, lendwatch::kConfigPath);
  CheckHost(report, host, plugin, binaries);
  CheckPlugin(report, plugin, binaries);
  CheckHostImports(report, plugin, host, IsPluginHost(host, plugin));
  CheckSystemLibraries(report, plugin);
  const bool config_usable = CheckConfigFile(report, config, binaries);
  if (!options.ask_steam_id.empty()) {
    AskSteam(report, options, config, config_usable);
  }
  report.Verdict();
  return report.problems() == 0 ? kWillLoad : kFoundWrong;
}

}  // namespace lendwatch::tool
