#include "tools/lendwatch/ask/Ask.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/ExitCode.h"
#include "screening/Answer.h"
#include "screening/ShareCheckUrl.h"
#include "screening/Whitelist.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/KickMessageText.h"
#include "tools/lendwatch/checkconfig/SteamIdNotations.h"
#include "tools/lendwatch/input/Lines.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/input/ShownArgument.h"

namespace lendwatch::tool {

namespace {

constexpr int kAllAnswered = 0;
constexpr int kNotAllAnswered = 1;

struct Verdict {
  std::string text;
  bool answered = false;  // the key was accepted and the answer read
  bool lent = false;      // the answer names a lender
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
    return {lender == 0 ? "not lent" : fmt::format("lent (lender {})", lender), true,
            lender != 0};
  } catch (const std::exception&) {
    return {fmt::format("unreadable answer (HTTP {})", reply.status)};
  }
}

// A Steam ID as the admin gave it: in Steam's other notations, or as a
// profile's address, it is read for the 17-digit ID it stands for.
struct AskedId {
  SteamId id = 0;
  std::string given;
};

// "7656...", or "7656... (as given)" when it was given in another form than
// its digits. A
// form other than the 17 digits has passed SteamIdProblem, which takes only
// letters, digits and punctuation, so it is shown as it is, unless it has
// the shape of a Steam Web API key (zeros before the 17 digits).
std::string Named(SteamId id, const std::string& given) {
  const std::string digits = fmt::format("{}", id);
  // The ID with a leading zero is the ID itself: shown without it, unless
  // its zeros give it the shape of a key, which is said.
  const bool only_digits = given.find_first_not_of("0123456789") == std::string::npos;
  if (given == digits || (only_digits && !HoldsKeyShapedText(given))) {
    return digits;
  }
  return fmt::format("{} ({})", digits,
                     HoldsKeyShapedText(given) ? ShownArgument(given) : given);
}

// What becomes of a player the answer names a lender for.
std::string Kicked(const std::optional<std::string>& message) {
  return message ? fmt::format("; the plugin kicks the player, who is shown {}",
                               ShownKickMessage(*message))
                 : std::string("; \"KickMessage\" is not text, so the plugin cannot kick the "
                               "player (lendwatch check-config says more)");
}

}  // namespace

int Ask(const AskOptions& options) {
  if (const Problem problem = SettingsProblem(options.https)) {
    PrintLine(stderr, "lendwatch: " + *problem);
    return cli::kBadInput;
  }
  std::vector<AskedId> ids;
  for (const std::string& text : options.steam_ids) {
    SteamId id = 0;
    if (const Problem problem = SteamIdProblem(text, id)) {
      PrintLine(stderr, "lendwatch: " + *problem);
      return cli::kBadInput;
    }
    ids.push_back({id, text});
  }
  AskConfig config;
  const std::vector<Finding> problems = ReadAskConfig(options.config_file, config);
  if (!problems.empty()) {
    PrintFindings(options.config_file, problems, stderr);
    return cli::kBadInput;
  }
  bool all_answered = true;
  for (const auto& [id, given] : ids) {
    // Steam is asked all the same: the answer says what would become of the
    // player without the whitelist.
    const Verdict verdict =
        Judge(HttpsGet(fmt::format(ShareCheckUrlTemplate, config.key, id), options.https));
    PrintLine(stdout, fmt::format("{}: {}{}", Named(id, given), verdict.text,
                                  IsOnWhitelist(config.whitelist, id)
                                      ? "; whitelisted, so the plugin never asks for this player"
                                  : verdict.lent ? Kicked(config.kick_message)
                                                 : ""));
    all_answered = all_answered && verdict.answered;
  }
  return all_answered ? kAllAnswered : kNotAllAnswered;
}

}  // namespace lendwatch::tool
