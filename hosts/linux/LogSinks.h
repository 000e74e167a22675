// The host's side of its shared log sinks.
#pragma once

namespace sim {

// Gives every sink a formatter made by the host. A plugin's logger installs
// formatters of its own in the shared sinks; they must go while the
// plugin's code is still there, so UnloadPlugin calls this first.
void ReclaimLogSinkFormatters();

}  // namespace sim
