/*
 * One mutex guards the list, so events stand in the order their threads got the lock.
 */
#include "common/Report.h"

#include <mutex>
#include <utility>

namespace {

std::mutex events_mutex;
std::vector<nlohmann::json> events;

}  // namespace

namespace hosts {

void RecordEvent(nlohmann::json event) {
  std::lock_guard lock(events_mutex);
  events.push_back(std::move(event));
}

std::vector<nlohmann::json> RecordedEvents() {
  std::lock_guard lock(events_mutex);
  // The copy is made under the lock.
  return events;
}

}  // namespace hosts
