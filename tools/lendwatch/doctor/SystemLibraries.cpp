#include "tools/lendwatch/doctor/SystemLibraries.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tools/lendwatch/input/Text.h"
#include "tools/lendwatch/server/ServerFolder.h"

#if defined(_WIN32)
#include <algorithm>
#include <iterator>
#include <system_error>

#include <windows.h>

#include "config/ConfigFile.h"
#endif

namespace lendwatch::tool {

namespace {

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

}  // namespace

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

}  // namespace lendwatch::tool
