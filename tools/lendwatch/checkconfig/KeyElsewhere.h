// The server's key where config.json holds it outside "APIKey": pasted into
// the whitelist, as a setting's name, as the kick message. The plugin never
// reads it there, and whoever is shown the file sees it.
#pragma once

#include <string_view>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// A warning for each place of `bytes`, the file's text, that holds a text
// shaped like a Steam Web API key that `key`, the value of "APIKey", holds,
// in any letter case, other than that value itself.
void CheckKeyElsewhere(std::string_view bytes, std::string_view key, Findings& findings);

}  // namespace lendwatch::tool
