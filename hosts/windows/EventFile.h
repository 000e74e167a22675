// The event file: the run's report, which the game-server program writes at
// its end.
#pragma once

#include <string>

// Exported from version.dll as its operations are.
#include "host/ArkApi.h"

namespace windows_host {

// Writes every event recorded so far to `path`, one JSON object a line.
// Returns false when the file cannot be written.
ARK_API bool WriteEventFile(const std::string& path);

}  // namespace windows_host
