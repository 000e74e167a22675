// The host's side of its shared log sinks: the sink that puts each line
// into the event log, and the host's own lines.
#pragma once

#include <string_view>
#include <vector>

#include <spdlog/common.h>

namespace host_common {

// The logger name of the host's own lines.
inline constexpr char kHostLoggerName[] = "ArkApi";

// A sink that records every line that reaches it as an event of the
// event log: the line as the sink's formatter made it, and the bare message
// and level. A plugin's line is a "log" event, one of the host's own a
// "host_log" event.
spdlog::sink_ptr MakeEventLogSink();

// Writes `message` at level info as a line of the host's own through each
// of `sinks`, formatted by whatever formatter the sink holds now, as a game
// server does with its own lines while and after plugins run.
void WriteHostLine(const std::vector<spdlog::sink_ptr>& sinks,
                   std::string_view message);

}  // namespace host_common
