// Why something the admin gave the tool (a file, a folder, an argument)
// cannot be used, in the admin's words; none when it can.
#pragma once

#include <optional>
#include <string>

namespace lendwatch::tool {

using Problem = std::optional<std::string>;

}  // namespace lendwatch::tool
