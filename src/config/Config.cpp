#include "config/Config.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "host/ArkApi.h"

nlohmann::json Config;

void ReadConfig() {
  const std::string path = ArkApi::Tools::GetCurrentDir() +
                           "/ArkApi/Plugins/Lendwatch/config.json";
  std::ifstream file(path);
  if (!file.is_open()) {
    throw std::runtime_error("Can't open config.json");
  }
  file >> Config;
}
