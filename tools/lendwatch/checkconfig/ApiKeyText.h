// "APIKey": the mistakes of copying a Steam Web API key into config.json.
#pragma once

#include <string_view>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// A key the plugin reads as text, and sends unchanged: errors for white
// space around it, brackets, a placeholder, and anything else that is not
// 32 characters of 0-9 and A-F. Never quotes the key.
void CheckKeyText(std::string_view key, Findings& findings);

}  // namespace lendwatch::tool
