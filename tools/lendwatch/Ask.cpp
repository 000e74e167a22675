#include "tools/lendwatch/Ask.h"

#include <exception>
#include <string>

#include <fmt/format.h>

#include "screening/Answer.h"
#include "screening/ShareCheckUrl.h"
#include "screening/Whitelist.h"
#include "tools/lendwatch/CheckConfig.h"

using lendwatch::IsOnWhitelist;
using lendwatch::IsRefusedAnswer;
using lendwatch::ReadLender;
using lendwatch::ShareCheckUrlTemplate;

namespace {

constexpr int kAllAnswered = 0;
constexpr int kNotAllAnswered = 1;
constexpr int kBadInput = 2;

struct Verdict {
  std::string text;
  bool answered = false;  // the key was accepted and the answer read
};

bool IsRedirect(int status) { return status >= 300 && status < 400; }

// What the plugin makes of a redirect's body, the one part of it it reads.
std::string PluginReadingOfRedirect(const std::string& body) {
  if (IsRefusedAnswer(body)) {
    return fmt::format("the plugin takes its {} for a refused key (\"Please check your "
                       "config for a valid API Key\")",
                       body.empty() ? "empty body" : "body");
  }
  try {
    const SteamId lender = ReadLender(body);
    return lender == 0 ? "the plugin reads its body as not lent"
                       : fmt::format("the plugin reads its body as lent (lender {})", lender);
  } catch (const std::exception&) {
    return "the plugin cannot read its body";
  }
}

// The plugin's own reading of an answer. The plugin never looks at the
// HTTP status, but where its verdict is that something is wrong, the status
// tells the admin what the server meant. A redirect is never followed (on
// Linux and Windows alike): the verdict is on the answer Steam gave.
Verdict Judge(const HttpsReply& reply) {
  if (reply.failure != HttpsReply::Failure::kNone) {
    return {fmt::format("no answer ({})", FailureReason(reply))};
  }
  if (IsRedirect(reply.status)) {
    return {fmt::format("redirected (HTTP {}), not followed; {}", reply.status,
                        PluginReadingOfRedirect(reply.body))};
  }
  if (IsRefusedAnswer(reply.body)) {
    return {fmt::format("key refused (HTTP {})", reply.status)};
  }
  try {
    const SteamId lender = ReadLender(reply.body);
    return {lender == 0 ? "not lent" : fmt::format("lent (lender {})", lender), true};
  } catch (const std::exception&) {
    return {fmt::format("unreadable answer (HTTP {})", reply.status)};
  }
}

}  // namespace

int Ask(const AskOptions& options) {
  if (const std::string problem = SettingsProblem(options.https); !problem.empty()) {
    fmt::print(stderr, "lendwatch: {}\n", problem);
    return kBadInput;
  }
  std::vector<SteamId> ids;
  for (const std::string& text : options.steam_ids) {
    SteamId id = 0;
    if (const std::string problem = SteamIdProblem(text, id); !problem.empty()) {
      fmt::print(stderr, "lendwatch: {}\n", problem);
      return kBadInput;
    }
    ids.push_back(id);
  }
  AskConfig config;
  const std::vector<Finding> problems = ReadAskConfig(options.config_file, config);
  if (!problems.empty()) {
    PrintFindings(options.config_file, problems, stderr);
    return kBadInput;
  }
  bool all_answered = true;
  for (const SteamId id : ids) {
    // Steam is asked all the same: the answer says what would become of the
    // player without the whitelist.
    const Verdict verdict =
        Judge(HttpsGet(fmt::format(ShareCheckUrlTemplate, config.key, id), options.https));
    fmt::print("{}: {}{}\n", id, verdict.text,
               IsOnWhitelist(config.whitelist, id)
                   ? "; whitelisted, so the plugin never asks for this player"
                   : "");
    all_answered = all_answered && verdict.answered;
  }
  return all_answered ? kAllAnswered : kNotAllAnswered;
}
