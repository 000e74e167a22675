// The host's record of a run: every event of the report, in the order it
// happened. Both hosts keep it; each writes it out in its own way.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace host_common {

// Appends one event. Thread-safe.
void RecordEvent(nlohmann::json event);

// Every event recorded so far, in order.
std::vector<nlohmann::json> RecordedEvents();

}  // namespace host_common
