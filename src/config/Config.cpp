/*
 * Holds the settings in one global document, which ReadConfig fills in place, letting any parsing
 * exception reach its caller.
 */
#include "config/Config.h"

#include <string>

#include <nlohmann/json.hpp>

#include "config/ConfigFile.h"
#include "host/ArkApi.h"
#include "host/PluginFiles.h"

namespace lendwatch {

nlohmann::json Config;

void ReadConfig() {
  ParseConfigFile(ArkApi::Tools::GetCurrentDir() + "/" + std::string(kConfigPath), Config);
}

}  // namespace lendwatch
