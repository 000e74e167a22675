// A file beside one that is not there, likely meant for it: what
// check-config and doctor both say of it, with the rename that mends it.
#pragma once

#include <optional>
#include <string>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// The finding of a file beside `path`, which is not there, likely meant for
// it: the same name in other letter case (on a system that holds such names
// apart), or the name with ".txt" or its own extension once more after it,
// which Explorer shows as the name itself while it hides extensions. Its fix
// renames it, both paths in full. None when `path` is there, or there is
// no such file.
std::optional<Finding> NearMissFinding(const std::string& path);

}  // namespace lendwatch::tool
