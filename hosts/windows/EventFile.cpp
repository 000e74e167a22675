// The run's report: the events the shared host code records, written out
// one JSON object a line.
#include <fstream>
#include <vector>

#include "hosts/common/EventLog.h"
#include "hosts/windows/EventFile.h"

namespace windows_host {

bool WriteEventFile(const std::string& path) {
  std::ofstream report(path);
  for (const nlohmann::json& event : host_common::RecordedEvents()) {
    // A log line may carry text that is not UTF-8: replace, never raise.
    report << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
           << '\n';
  }
  report.close();
  return !report.fail();
}

}  // namespace windows_host
