#include "hosts/common/EventLog.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

// A deque never moves what it holds when it grows, so a thread that records
// an event never waits for the others' events to be moved.
std::mutex events_mutex;
std::deque<nlohmann::json> events;

}  // namespace

namespace host_common {

void RecordEvent(nlohmann::json event) {
  std::lock_guard lock(events_mutex);
  events.push_back(std::move(event));
}

std::vector<nlohmann::json> RecordedEvents() {
  std::lock_guard lock(events_mutex);
  return {events.begin(), events.end()};
}

}  // namespace host_common
