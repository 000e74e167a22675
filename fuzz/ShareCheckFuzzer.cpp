// Fuzzes the share-check answer: the first byte gives the success flag and
// whether config.json sets a kick message, the rest is the response body.
// The answer goes through OnShareCheckResponse into the recording host, a
// kick included when the body names a lender, on a thread with a 1 MiB stack.
// A body small enough to be shallow is also judged by parsing it into a
// document and looking members up with value-with-default; the handler,
// which reads the body from the parser's events, must reach the same
// verdict. Whatever the body, every line written is one line of well-formed
// UTF-8 without a control or reordering character, and none is longer than
// the bound on the shown body allows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "config/Config.h"
#include "config/ConfigKeys.h"
#include "fuzz/FuzzChecks.h"
#include "hosts/common/OneMebibyteStack.h"
#include "hosts/recording/RecordingHost.h"
#include "plugin/PluginLog.h"
#include "plugin/ShownText.h"
#include "screening/Answer.h"
#include "screening/ShareVerdict.h"

using lendwatch::Config;
using lendwatch::DefaultKickMessage;
using lendwatch::IsRefusedAnswer;
using lendwatch::OnShareCheckResponse;
using lendwatch::PluginLog;
using lendwatch::ShownText;

namespace {

constexpr SteamId kPlayer = 76561198000000001;
constexpr char kKickMessage[] = "Geliehene Kopie – hier nicht erlaubt ✓";

// The plugin as Load leaves it: a logger over the host's sink, and Config.
std::shared_ptr<recording_host::CaptureSink> Setup(bool with_kick_message) {
  auto sink = std::make_shared<recording_host::CaptureSink>();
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

// Bodies up to this size are judged by the document as well: their nesting
// is too shallow for the document's copy to exhaust the stack.
constexpr std::size_t kLargestJudgedBody = 4096;

enum class Verdict { Clean, Lent, Unreadable };

// The verdict as a parsed document gives it: "response" looked up with an
// empty array for default and tested for emptiness, then its
// "lender_steamid" with "0" for default, converted in base 10. A zero byte
// is never part of a JSON text.
Verdict DocumentVerdict(const std::string& body) {
  if (body.find('\0') != std::string::npos) {
    return Verdict::Unreadable;
  }
  try {
    const nlohmann::json document = nlohmann::json::parse(body);
    const nlohmann::json response =
        document.value("response", nlohmann::json::array());
    if (response.empty()) {
      return Verdict::Clean;
    }
    const std::string lender = response.value("lender_steamid", std::string("0"));
    return std::stoull(lender, nullptr, 10) == 0 ? Verdict::Clean : Verdict::Lent;
  } catch (const std::exception&) {
    return Verdict::Unreadable;
  }
}

// The lines and kicks a verdict gives.
void RequireOutcomeOf(Verdict verdict, const std::string& body,
                      const recording_host::CaptureSink& sink, const recording_host::Host& host) {
  const std::vector<std::string> error_lines = {
      "Error while parsing json...",
      "Tried to parse [" + std::string(ShownText(body).Text()) + "]"};
  switch (verdict) {
    case Verdict::Clean:
      fuzz::Require(host.kicks.empty() && sink.messages.empty(),
                    "the document names no lender, yet the answer did more");
      break;
    case Verdict::Lent:
      fuzz::Require(host.kicks.size() == 1 && sink.messages.empty(),
                    "the document names a lender, yet nobody was kicked");
      break;
    case Verdict::Unreadable:
      fuzz::Require(host.kicks.empty() && sink.messages == error_lines,
                    "the document cannot be read, yet the answer did not "
                    "give the two error lines");
      break;
  }
}

// The longest line the handler can write: the time, logger and level, then
// "Tried to parse [", the shown body cut at its bound with the largest size
// named, and "]".
constexpr std::size_t kLongestLine =
    sizeof("12/18/26 10:20 [Lendwatch][error] Tried to parse [") - 1 +
    ShownText::kBound + sizeof("... (18446744073709551615 bytes in all)]") - 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool success = (data[0] & 1) != 0;
  const bool with_kick_message = (data[0] & 2) != 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool judged = success && !IsRefusedAnswer(body) &&
                      body.size() <= kLargestJudgedBody;
  const std::string judged_body = judged ? body : std::string();

  recording_host::Host& host = recording_host::Host::Get();
  host.Reset();
  const auto sink = Setup(with_kick_message);
  recording_host::Controller* player = host.Join(kPlayer);

  // On a stack as small as a Windows server's request threads have, so that
  // an answer that costs stack in proportion to its depth shows.
  host_common::RunOnOneMebibyteStack([&] {
    OnShareCheckResponse(success, std::move(body), player, kPlayer);
  });

  fuzz::Require(host.kicks.size() <= 1, "more than one kick");
  fuzz::Require(sink->lines.size() <= 2, "more than two log lines");
  fuzz::RequireOneLineOfText(sink->lines, kLongestLine);
  if (!host.kicks.empty()) {
    fuzz::Require(success, "a kick after a failed request");
    fuzz::Require(sink->lines.empty(), "a kick that was logged");
    const auto& kick = host.kicks.front();
    fuzz::Require(kick.controller == player, "another player kicked");
    fuzz::Require(recording_host::Narrow(kick.text) ==
                      (with_kick_message ? kKickMessage : DefaultKickMessage),
                  "the kick carried another message");
  }
  if (judged) {
    RequireOutcomeOf(DocumentVerdict(judged_body), judged_body, *sink, host);
  }
  fuzz::RequireBalancedGameMemory(host);
  host.Reset();
  return 0;
}
