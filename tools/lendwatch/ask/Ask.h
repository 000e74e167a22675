// lendwatch ask: share checks sent with the key of a config.json, read with
// the plugin's own code.
#pragma once

#include <string>
#include <vector>

#include "tools/lendwatch/https/Https.h"

namespace lendwatch::tool {

struct AskOptions {
  std::string config_file;
  std::vector<std::string> steam_ids;
  HttpsSettings https;
};

// Sends one share check per Steam ID and prints one verdict a line, never
// the key. Returns the exit code: 0 when the key was accepted and every ID
// was answered, 1 otherwise, 2 when the arguments or the config file
// cannot be used (said on stderr).
int Ask(const AskOptions& options);

}  // namespace lendwatch::tool
