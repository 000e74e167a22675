// The session's record, kept by the host code shared with the Windows host.
#include <utility>

#include "hosts/common/Report.h"
#include "hosts/linux/LinuxHost.h"

namespace linux_host {

void RecordEvent(nlohmann::json event) {
  host_common::RecordEvent(std::move(event));
}

std::vector<nlohmann::json> RecordedEvents() { return host_common::RecordedEvents(); }

}  // namespace linux_host
