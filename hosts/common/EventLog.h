// The host's event log of a run: every event of the report, in the order it
// happened. Both hosts keep it, and export it to the programs that run
// them; each writes it out in its own way.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "host/ArkApi.h"

namespace host_common {

// Appends one event. Thread-safe.
ARK_API void RecordEvent(nlohmann::json event);

// Every event recorded so far, in order.
ARK_API std::vector<nlohmann::json> RecordedEvents();

}  // namespace host_common
