/*
 * Turns log messages into recorded events and hands the host's own lines straight to the sinks,
 * without a logger. The logger name joins the two: WriteHostLine puts it on its message, and the
 * event sink compares it to choose the event's type.
 */
#include "hosts/common/LogSinks.h"

#include <memory>
#include <mutex>
#include <string>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "hosts/common/EventLog.h"

namespace {

class EventLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    // Strips the line ending the formatter adds: "text\r\n" is recorded as "text".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    const auto level = spdlog::level::to_string_view(msg.level);
    const bool own = msg.logger_name == host_common::kHostLoggerName;
    host_common::RecordEvent(
        {{"event", own ? "host_log" : "log"},
         {"level", std::string(level.data(), level.size())},
         {"message", std::string(msg.payload.data(), msg.payload.size())},
         {"line", line}});
  }
  // Nothing to do: sink_it_ has already passed each line on.
  void flush_() override {}
};

}  // namespace

namespace host_common {

spdlog::sink_ptr MakeEventLogSink() { return std::make_shared<EventLogSink>(); }

void WriteHostLine(const std::vector<spdlog::sink_ptr>& sinks,
                   std::string_view message) {
  const spdlog::details::log_msg msg(kHostLoggerName, spdlog::level::info,
                                     message);
  for (const spdlog::sink_ptr& sink : sinks) {
    // Calling the sink directly skips the level check a logger makes first.
    sink->log(msg);
    sink->flush();
  }
}

}  // namespace host_common
