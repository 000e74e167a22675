// GetLogSinks: the host's shared sink list, holding the one sink that
// records each line it is given as a "log" event of the event log.
#include <vector>

#include "hosts/common/LogSinks.h"
#include "hosts/common/EventLog.h"
#include "hosts/windows/LogSinks.h"

namespace {

std::vector<spdlog::sink_ptr>& Sinks() {
  static std::vector<spdlog::sink_ptr> sinks{host_common::MakeEventLogSink()};
  return sinks;
}

}  // namespace

std::vector<spdlog::sink_ptr>& GetLogSinks() {
  auto& sinks = Sinks();
  host_common::RecordEvent({{"event", "get_log_sinks"}, {"sinks", sinks.size()}});
  return sinks;
}

namespace windows_host {

void WriteHostLine(const std::string& message) {
  host_common::WriteHostLine(Sinks(), message);
}

}  // namespace windows_host
