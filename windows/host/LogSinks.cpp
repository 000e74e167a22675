// GetLogSinks: the host's shared sink list, with one sink that records each
// line it is given as a "log" event of the report.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "SubstituteHost.h"

namespace {

// Records the line as the sink's formatter (the logger's pattern) made it,
// and the bare message and level.
class ReportSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    const auto level = spdlog::level::to_string_view(msg.level);
    substitute::RecordEvent(
        {{"event", "log"},
         {"level", std::string(level.data(), level.size())},
         {"message", std::string(msg.payload.data(), msg.payload.size())},
         {"line", line}});
  }
  void flush_() override {}
};

std::vector<spdlog::sink_ptr>& Sinks() {
  static std::vector<spdlog::sink_ptr> sinks{std::make_shared<ReportSink>()};
  return sinks;
}

}  // namespace

std::vector<spdlog::sink_ptr>& GetLogSinks() {
  auto& sinks = Sinks();
  substitute::RecordEvent({{"event", "get_log_sinks"}, {"sinks", sinks.size()}});
  return sinks;
}

namespace substitute {

void ReclaimSinkFormatters() {
  for (const spdlog::sink_ptr& sink : Sinks()) {
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>());
  }
}

}  // namespace substitute
