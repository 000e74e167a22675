// The player and the API key the unit tests use where any valid one serves.
#pragma once

#include <string>

#include "host/SteamId.h"

inline constexpr SteamId kPlayer = 76561198000000001;
inline const std::string kKey = "0123456789ABCDEF0123456789ABCDEF";
