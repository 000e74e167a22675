// The server directory that the host reports as current
// (ArkApi::Tools::GetCurrentDir).
#pragma once

#include <string>

// Exported from the host library as its operations are.
#include "host/ArkApi.h"

namespace linux_host {

// The directory GetCurrentDir gives from now on.
ARK_API void SetServerDir(const std::string& dir);

}  // namespace linux_host
