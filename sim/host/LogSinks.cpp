// GetLogSinks: the host's shared sink list, as a game server sets it up.
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "LogSinks.h"
#include "SimHost.h"

namespace {

// Records every line that reaches it as a "log" event of the report, with
// the line as the sink's formatter (the logger's pattern) made it.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    const auto level = spdlog::level::to_string_view(msg.level);
    sim::RecordEvent({{"event", "log"},
                      {"level", std::string(level.data(), level.size())},
                      {"message", std::string(msg.payload.data(),
                                              msg.payload.size())},
                      {"line", line}});
  }
  void flush_() override {}
};

std::vector<spdlog::sink_ptr>& Sinks() {
  static std::vector<spdlog::sink_ptr> sinks;
  return sinks;
}

}  // namespace

std::vector<spdlog::sink_ptr>& GetLogSinks() { return Sinks(); }

namespace sim {

void SetUpLogSinks(const std::string& log_file) {
  auto& sinks = Sinks();
  sinks.clear();
  sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
  sinks.push_back(std::make_shared<CaptureSink>());
  if (!log_file.empty()) {
    sinks.push_back(
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file));
  }
}

void ReclaimLogSinkFormatters() {
  for (const spdlog::sink_ptr& sink : Sinks()) {
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%D %R [%n][%l] %v", spdlog::pattern_time_type::local));
  }
}

}  // namespace sim
