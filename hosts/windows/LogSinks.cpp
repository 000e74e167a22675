// GetLogSinks: the host's shared sink list, holding the one sink that
// records each line it is given as a "log" event of the report.
#include <vector>

#include "SubstituteHost.h"
#include "common/LogSinks.h"

namespace {

std::vector<spdlog::sink_ptr>& Sinks() {
  static std::vector<spdlog::sink_ptr> sinks{hosts::MakeReportSink()};
  return sinks;
}

}  // namespace

std::vector<spdlog::sink_ptr>& GetLogSinks() {
  auto& sinks = Sinks();
  substitute::RecordEvent({{"event", "get_log_sinks"}, {"sinks", sinks.size()}});
  return sinks;
}

namespace substitute {

void WriteHostLine(const std::string& message) {
  hosts::WriteHostLine(Sinks(), message);
}

}  // namespace substitute
