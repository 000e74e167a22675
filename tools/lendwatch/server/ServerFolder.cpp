#include "tools/lendwatch/server/ServerFolder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/input/Text.h"

#if defined(_WIN32)
#include <utf8.h>
#endif

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The plugin's folders below the binaries folder, deepest first, and the
// binaries folder's path from the server's folders above it.
constexpr std::array<std::string_view, 3> kFoldersBelow = {kPluginFolder, "ArkApi/Plugins",
                                                           "ArkApi"};
constexpr std::array<std::string_view, 3> kFoldersAbove = {kBinariesInServer, "Binaries/Win64",
                                                           "Win64"};

bool Holds(const fs::path& folder, std::string_view relative) {
  std::error_code error;
  return fs::exists(folder / ToFileSystemPath(std::string(relative)), error);
}

// The binaries folder found in `folder`, or `folder` when none is.
fs::path BinariesBelow(const fs::path& folder) {
  for (const std::string_view path : kFoldersAbove) {
    const fs::path below = (folder / ToFileSystemPath(std::string(path))).make_preferred();
    if (IsBinariesFolder(below)) {
      return below;
    }
  }
  return folder;
}

// The folder `relative` above `folder` when `folder`'s last names are those
// of `relative`, in any letter case; none otherwise.
std::optional<fs::path> FolderAbove(const fs::path& folder, std::string_view relative) {
  const fs::path names = ToFileSystemPath(std::string(relative));
  fs::path at = folder;
  for (auto name = std::make_reverse_iterator(names.end());
       name != std::make_reverse_iterator(names.begin()); ++name) {
    if (!at.has_relative_path() || !SameLetters(Shown(at.filename()), Shown(*name))) {
      return std::nullopt;
    }
    at = at.parent_path();
  }
  return at;
}

// The current folder as the admin named it. A shell keeps the path it was
// told in PWD, while the system's current folder is the one that path leads
// to: through a link into another server's folder they differ, and the
// admin's is the server the admin stands in. PWD is taken only while it
// names the current folder itself; Windows keeps the path as given.
fs::path CurrentFolder() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
#if !defined(_WIN32)
  if (const char* shell = std::getenv("PWD"); shell != nullptr && shell[0] == '/') {
    if (fs::equivalent(shell, current, error)) {
      return shell;
    }
  }
#endif
  return current;
}

Place PackagePlace(const fs::path& package) {
  const fs::path parent = package.parent_path();
  const fs::path server = BinariesBelow(parent);
  return Place{package, true, std::nullopt,
               IsBinariesFolder(server) ? std::optional<fs::path>(server) : std::nullopt};
}

}  // namespace

std::string Shown(const fs::path& path) {
#if defined(_WIN32)
  const std::wstring wide = path.wstring();
  std::string shown;
  utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(shown));
  return shown;
#else
  return path.string();
#endif
}

std::string InFolder(const std::string& folder, std::string_view relative) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != kSeparator) {
    path += kSeparator;
  }
  std::replace_copy(relative.begin(), relative.end(), std::back_inserter(path), '/',
                    kSeparator);
  return path;
}

std::string WithSeparator(std::string_view relative) {
  return InFolder("", relative);
}

bool IsBinariesFolder(const fs::path& folder) {
  return Holds(folder, kServerProgram) || Holds(folder, kHostFile);
}

bool IsUnpackedPackage(const fs::path& folder) {
  return !IsBinariesFolder(folder) && (Holds(folder, kPluginFile) || Holds(folder, kToolFile));
}

std::vector<fs::path> PackagesIn(const fs::path& folder) {
  std::vector<fs::path> packages;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory(error) && IsUnpackedPackage(entry.path())) {
      packages.push_back(entry.path());
    }
  }
  std::sort(packages.begin(), packages.end());
  return packages;
}

fs::path FullPath(const std::string& folder) {
  const fs::path given = ToFileSystemPath(folder.empty() ? std::string(".") : folder);
  fs::path full = (given.is_absolute() ? given : CurrentFolder() / given).lexically_normal();
  return full.has_relative_path() && full.filename().empty() ? full.parent_path() : full;
}

Place FindPlace(const fs::path& given) {
  if (IsBinariesFolder(given)) {
    return Place{given, false, std::nullopt, std::nullopt};
  }
  for (const std::string_view path : kFoldersBelow) {
    if (const std::optional<fs::path> above = FolderAbove(given, path)) {
      if (IsUnpackedPackage(*above)) {
        return PackagePlace(*above);
      }
      return Place{*above, false,
                   fmt::format("which holds this folder, {}, as {}", Shown(given),
                               WithSeparator(path)),
                   std::nullopt};
    }
  }
  if (const fs::path below = BinariesBelow(given); below != given) {
    return Place{below, false,
                 fmt::format("which this folder, {}, holds as {}", Shown(given),
                             WithSeparator(Shown(below.lexically_relative(given)))),
                 std::nullopt};
  }
  if (IsUnpackedPackage(given)) {
    return PackagePlace(given);
  }
  return Place{given, false, std::nullopt, std::nullopt};
}

}  // namespace lendwatch::tool
