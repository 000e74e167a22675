// The host's own process-detach notification, timed for the exit tests.
#pragma once

#include <string>

// Exported from version.dll as its operations are.
#include "host/ArkApi.h"

namespace windows_host {

// From now on, the host writes to `path`, at its own process-detach
// notification (which comes after the plugin's), one JSON line with the
// milliseconds since this call and whether the process was terminating.
ARK_API void TimeExitInto(const std::string& path);

}  // namespace windows_host
