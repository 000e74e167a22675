// The run's report: the events the shared host code records, written out
// one JSON object a line.
#include <fstream>
#include <utility>
#include <vector>

#include "SubstituteHost.h"
#include "common/Report.h"

namespace substitute {

void RecordEvent(nlohmann::json event) {
  hosts::RecordEvent(std::move(event));
}

bool WriteReport(const std::string& path) {
  std::ofstream report(path);
  for (const nlohmann::json& event : hosts::RecordedEvents()) {
    report << event.dump() << '\n';
  }
  report.close();
  return !report.fail();
}

}  // namespace substitute
