// The host's list of log sinks (GetLogSinks) and the host's own lines.
#pragma once

#include <string>

// Exported from version.dll as its operations are.
#include "host/ArkApi.h"

namespace windows_host {

// Writes `message` at level info as a line of the host's own (logger
// "ArkApi") through every sink of the host's list, with the formatter each
// sink has now.
ARK_API void WriteHostLine(const std::string& message);

}  // namespace windows_host
