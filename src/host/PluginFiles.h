// Where the host keeps Lendwatch's files, below the folder it reports as
// current (the server's binaries folder): the plugin, its admin tool and
// the simulated servers all take config.json's place from here.
#pragma once

#include <string_view>

namespace lendwatch {

// Where config.json lies below the folder the host reports as current.
inline constexpr std::string_view kConfigPath = "ArkApi/Plugins/Lendwatch/config.json";

}  // namespace lendwatch
