// The host's side of its shared log sinks: the sink that puts each line
// into the report, and the reclaiming of the sinks' formatters.
#pragma once

#include <vector>

#include <spdlog/common.h>

namespace hosts {

// A sink that records every line that reaches it as a "log" event of the
// report: the line as the sink's formatter (the logger's pattern) made it,
// and the bare message and level.
spdlog::sink_ptr MakeReportSink();

// Gives every sink of `sinks` a formatter made by the host. A plugin's
// logger installs formatters of its own in the shared sinks; their code is
// the plugin's, so they must go before the plugin library is unloaded.
void ReclaimSinkFormatters(const std::vector<spdlog::sink_ptr>& sinks);

}  // namespace hosts
