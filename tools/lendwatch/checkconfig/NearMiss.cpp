#include "tools/lendwatch/checkconfig/NearMiss.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The near miss of `path`, which is not there, as `path` names its folder;
// none when there is none.
std::optional<std::string> NearMiss(const std::string& path) {
  const fs::path name = ToFileSystemPath(path);
  const std::string wanted = Utf8(name.filename());
  const std::string extension = Utf8(name.extension());
  const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string found = Utf8(entry.path().filename());
    if (found != wanted && (SameLetters(found, wanted) || SameLetters(found, wanted + ".txt") ||
                            SameLetters(found, wanted + extension))) {
      return path.substr(0, path.size() - wanted.size()) + found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Finding> NearMissFinding(const std::string& path) {
  std::error_code error;
  if (fs::symlink_status(ToFileSystemPath(path), error).type() != fs::file_type::not_found) {
    return std::nullopt;
  }
  const std::optional<std::string> found = NearMiss(path);
  if (!found) {
    return std::nullopt;
  }
  const std::string wanted = Utf8(ToFileSystemPath(path).filename());
  const std::string shown = Utf8(ToFileSystemPath(*found).filename());
  const std::string text =
      SameLetters(shown, wanted)
          ? fmt::format("there is no {} here, but there is {}: its letters differ in case, and "
                        "this system holds such names to be other files.",
                        wanted, shown)
          : fmt::format("there is no {} here, but there is {}, which Explorer shows as {} while "
                        "it hides file name extensions (View, File name extensions shows whole "
                        "names).",
                        wanted, shown, wanted);
  return Finding{&finding::kFolder, text, Rename{FullName(*found), FullName(path)}};
}

}  // namespace lendwatch::tool
