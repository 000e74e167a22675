// The session's record: every event of the report, in the order it happened.
#include <mutex>
#include <utility>
#include <vector>

#include "SimHost.h"

namespace {

std::mutex events_mutex;
std::vector<nlohmann::json> events;

}  // namespace

namespace sim {

void RecordEvent(nlohmann::json event) {
  std::lock_guard lock(events_mutex);
  events.push_back(std::move(event));
}

std::vector<nlohmann::json> RecordedEvents() {
  std::lock_guard lock(events_mutex);
  return events;
}

}  // namespace sim
