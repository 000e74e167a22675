// The run's report: every event, in the order it happened.
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "SubstituteHost.h"

namespace {

std::mutex events_mutex;
std::vector<nlohmann::json> events;

}  // namespace

namespace substitute {

void RecordEvent(nlohmann::json event) {
  std::lock_guard lock(events_mutex);
  events.push_back(std::move(event));
}

bool WriteReport(const std::string& path) {
  std::ofstream report(path);
  std::lock_guard lock(events_mutex);
  for (const nlohmann::json& event : events) {
    report << event.dump() << '\n';
  }
  report.close();
  return !report.fail();
}

}  // namespace substitute
