// GetLogSinks: the host's shared sink list, as a game server sets it up.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "hosts/common/LogSinks.h"
#include "hosts/linux/LogSinks.h"

namespace {

// The log file: a line or a flush the file refuses (a full disk) is noted,
// not raised, so the logger that writes through it goes on; the session
// reports it at its end.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LogFileSink(const std::string& path) { file_.open(path); }

  std::string Problem() {
    std::lock_guard lock(mutex_);
    return problem_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    Noting([&] { file_.write(formatted); });
  }
  void flush_() override {
    Noting([&] { file_.flush(); });
  }

 private:
  template <typename Write>
  void Noting(Write write) {
    try {
      write();
    } catch (const spdlog::spdlog_ex& error) {
      if (problem_.empty()) {
        problem_ = error.what();
      }
    }
  }

  spdlog::details::file_helper file_;
  std::string problem_;
};

std::shared_ptr<LogFileSink>& LogFile() {
  static std::shared_ptr<LogFileSink> log_file;
  return log_file;
}

std::vector<spdlog::sink_ptr>& Sinks() {
  static std::vector<spdlog::sink_ptr> sinks;
  return sinks;
}

}  // namespace

std::vector<spdlog::sink_ptr>& GetLogSinks() { return Sinks(); }

namespace linux_host {

void SetUpLogSinks(const std::string& log_file) {
  auto& sinks = Sinks();
  sinks.clear();
  sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
  sinks.push_back(host_common::MakeEventLogSink());
  LogFile().reset();
  if (!log_file.empty()) {
    LogFile() = std::make_shared<LogFileSink>(log_file);
    sinks.push_back(LogFile());
  }
}

std::string LogFileProblem() {
  if (!LogFile()) {
    return {};
  }
  LogFile()->flush();
  return LogFile()->Problem();
}

}  // namespace linux_host
