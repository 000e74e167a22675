#include "config/ConfigFile.h"

#include <fstream>
#include <ios>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace {

[[noreturn]] void RaiseCannotOpen(const std::string& path) {
  throw std::runtime_error("Can't open config.json (looked for " + path + ")");
}

}  // namespace

void ParseConfigFile(const std::string& path, nlohmann::json& into) {
  std::ifstream file(path);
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
