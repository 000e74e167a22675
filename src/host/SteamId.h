// A player's Steam account identifier, as the host gives it. A header of its
// own, so that code that only reads or shows Steam IDs (the admin tool) needs
// nothing else of the host boundary.
#pragma once

#include <cstdint>

using SteamId = std::uint64_t;
