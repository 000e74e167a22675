// GetLogSinks: the host's shared sink list, as a game server sets it up.
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "hosts/common/LogSinks.h"
#include "hosts/linux/LogSinks.h"

namespace {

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
  sinks.push_back(host_common::MakeReportSink());
  if (!log_file.empty()) {
    sinks.push_back(
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file));
  }
}

}  // namespace linux_host
