// The reading of a config file, without any host operation: the admin tool
// links it as well as the plugin.
#include <fstream>
#include <stdexcept>
#include <string>

#include "config/Config.h"

void ParseConfigFile(const std::string& path, nlohmann::json& into) {
  std::ifstream file(path);
  if (!file.is_open()) {
    throw std::runtime_error("Can't open config.json");
  }
  file >> into;
}
