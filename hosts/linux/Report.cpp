// The session's record, kept by the host code shared with the Windows host.
#include <utility>

#include "SimHost.h"
#include "common/Report.h"

namespace sim {

void RecordEvent(nlohmann::json event) {
  hosts::RecordEvent(std::move(event));
}

std::vector<nlohmann::json> RecordedEvents() { return hosts::RecordedEvents(); }

}  // namespace sim
