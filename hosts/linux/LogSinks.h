// The host's list of log sinks (GetLogSinks), as lendwatch-sim fills it.
#pragma once

#include <string>

// Exported from the host library as its operations are.
#include "host/ArkApi.h"

namespace linux_host {

// Fills the host's sink list: the console, a sink that records each
// formatted line as a "log" event, and a file sink when `log_file` is not
// empty.
ARK_API void SetUpLogSinks(const std::string& log_file);

// Why the log file did not take every line, after writing out what it
// holds: spdlog's words, or an empty text (also without a log file).
ARK_API std::string LogFileProblem();

}  // namespace linux_host
