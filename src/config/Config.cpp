#include "config/Config.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "host/ArkApi.h"

nlohmann::json Config;

void ParseConfigFile(const std::string& path, nlohmann::json& into) {
  std::ifstream file(path);
  if (!file.is_open()) {
    throw std::runtime_error("Can't open config.json");
  }
  file >> into;
}

void ReadConfig() {
  ParseConfigFile(
      ArkApi::Tools::GetCurrentDir() + "/ArkApi/Plugins/Lendwatch/config.json",
      Config);
}
