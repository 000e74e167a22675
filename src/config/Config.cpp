#include "config/Config.h"

#include <string>

#include "config/ConfigFile.h"
#include "host/ArkApi.h"

nlohmann::json Config;

void ReadConfig() {
  ParseConfigFile(
      ArkApi::Tools::GetCurrentDir() + "/ArkApi/Plugins/Lendwatch/config.json",
      Config);
}
