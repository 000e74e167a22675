#include "plugin/PluginLog.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutFileText.h"

namespace lendwatch {

std::shared_ptr<spdlog::logger>& PluginLog() {
  static std::shared_ptr<spdlog::logger> holder;
  return holder;
}

void LogErrorQuietly(std::string_view message) noexcept {
  try {
    if (const auto& logger = PluginLog()) {
      logger->error(message);
    }
  } catch (...) {
    // Nowhere left to report to.
  }
}

void LogErrorQuietly(std::string_view context, std::string_view reason) noexcept {
  // The reason may quote what the plugin read of config.json, which may be
  // the API key: that goes, and the rest, shown escaped, stays one line of
  // text.
  const ShownText shown(WithoutFileText(reason));
  try {
    LogErrorQuietly(fmt::format("{}: {}", context, shown.Text()));
  } catch (...) {
    // Out of memory: formatting into a fixed buffer takes none.
    std::array<char, 256> line;
    const auto written = fmt::format_to_n(line.data(), line.size(), "{}: {}",
                                          context, shown.Text());
    LogErrorQuietly({line.data(), std::min(written.size, line.size())});
  }
}

}  // namespace lendwatch
