// The host's detour service (ArkApi::GetHooks): what lendwatch-sim hears
// of it.
#pragma once

#include <functional>
#include <string>

// Exported from the host library as its operations are.
#include "host/ArkApi.h"

namespace linux_host {

// Called with the game function's name whenever a detour is removed (or
// its removal requested), on the thread that asks for it.
ARK_API void OnDetourRemoved(std::function<void(const std::string&)> listener);

}  // namespace linux_host
