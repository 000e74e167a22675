#include "config/ConfigFile.h"

#include <fstream>
#include <ios>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <utf8.h>
#endif

namespace {

[[noreturn]] void RaiseCannotOpen(const std::string& path) {
  throw std::runtime_error("Can't open config.json (looked for " + path + ")");
}

}  // namespace

std::filesystem::path FilePath(const std::string& path) {
#if defined(_WIN32)
  // Windows names files in UTF-16; its narrow file functions would take
  // the bytes in the system's ANSI code page instead.
  std::wstring wide;
  utf8::utf8to16(path.begin(), path.end(), std::back_inserter(wide));
  return std::filesystem::path(std::move(wide));
#else
  return std::filesystem::path(path);
#endif
}

void ParseConfigFile(const std::string& path, nlohmann::json& into) {
  std::ifstream file(FilePath(path));
  if (!file.is_open()) {
    RaiseCannotOpen(path);
  }
  // A path that opens yet cannot be read (a folder, on Linux) fails at the
  // first read, which the stream reports by raising.
  try {
    file >> into;
  } catch (const std::ios_base::failure&) {
    RaiseCannotOpen(path);
  }
}
