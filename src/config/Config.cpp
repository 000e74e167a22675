#include "config/Config.h"

#include <string>

#include <nlohmann/json.hpp>

#include "config/ConfigFile.h"
#include "host/ArkApi.h"

namespace lendwatch {

nlohmann::json Config;

void ReadConfig() {
  ParseConfigFile(
      ArkApi::Tools::GetCurrentDir() + "/ArkApi/Plugins/Lendwatch/config.json",
      Config);
}

}  // namespace lendwatch
