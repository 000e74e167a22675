#include "plugin/PluginLog.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "plugin/ShownText.h"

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
  // The reason may quote what the plugin read (a byte of a config.json
  // saved as UTF-16, say): shown escaped, it stays one line of text.
  const ShownText shown(reason);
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
