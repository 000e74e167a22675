// Fuzzes the share-check answer: the first byte gives the success flag and
// whether config.json sets a kick message, the rest is the response body.
// The answer goes through OnShareCheckResponse into the recording host, a
// kick included when the body names a lender, on a thread with a 1 MiB stack.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "FakeHost.h"
#include "FuzzChecks.h"
#include "config/Config.h"
#include "plugin/Plugin.h"
#include "screening/ShareVerdict.h"

namespace {

constexpr SteamId kPlayer = 76561198000000001;
constexpr char kKickMessage[] = "Geliehene Kopie – hier nicht erlaubt ✓";

// The plugin as Load leaves it: a logger over the host's sink, and Config.
std::shared_ptr<fake::CaptureSink> Setup(bool with_kick_message) {
  auto sink = std::make_shared<fake::CaptureSink>();
  auto logger = std::make_shared<spdlog::logger>("Lendwatch", sink);
  logger->set_pattern("%D %R [%n][%l] %v", spdlog::pattern_time_type::local);
  logger->flush_on(spdlog::level::info);
  PluginLog() = logger;
  Config = nlohmann::json{{"APIKey", "0123456789ABCDEF0123456789ABCDEF"}};
  if (with_kick_message) {
    Config["KickMessage"] = kKickMessage;
  }
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool success = (data[0] & 1) != 0;
  const bool with_kick_message = (data[0] & 2) != 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  fake::Host& host = fake::Host::Get();
  host.Reset();
  const auto sink = Setup(with_kick_message);
  fake::Controller* player = host.Join(kPlayer);

  // On a stack as small as a Windows server's request threads have, so that
  // an answer that costs stack in proportion to its depth shows.
  fake::RunOnOneMebibyteStack([&] {
    OnShareCheckResponse(success, std::move(body), player, kPlayer);
  });

  fuzz::Require(host.kicks.size() <= 1, "more than one kick");
  fuzz::Require(sink->lines.size() <= 2, "more than two log lines");
  if (!host.kicks.empty()) {
    fuzz::Require(success, "a kick after a failed request");
    fuzz::Require(sink->lines.empty(), "a kick that was logged");
    const auto& kick = host.kicks.front();
    fuzz::Require(kick.controller == player, "another player kicked");
    fuzz::Require(fake::Narrow(kick.text) ==
                      (with_kick_message ? kKickMessage : DefaultKickMessage),
                  "the kick carried another message");
  }
  fuzz::RequireBalancedGameMemory(host);
  host.Reset();
  return 0;
}
