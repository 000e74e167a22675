#include "Ask.h"

#include <exception>

#include <fmt/format.h>

#include "CheckConfig.h"
#include "screening/Answer.h"
#include "screening/ShareCheckUrl.h"

namespace {

constexpr int kAllAnswered = 0;
constexpr int kNotAllAnswered = 1;
constexpr int kBadInput = 2;

struct Verdict {
  std::string text;
  bool answered = false;  // the key was accepted and the answer read
};

// The plugin's own reading of an answer.
Verdict Judge(const HttpsReply& reply) {
  if (reply.failure != HttpsReply::Failure::kNone) {
    return {fmt::format("no answer ({})", FailureReason(reply))};
  }
  if (IsRefusedAnswer(reply.body)) {
    return {"key refused"};
  }
  try {
    const SteamId lender = ReadLender(reply.body);
    return {lender == 0 ? "not lent" : fmt::format("lent (lender {})", lender), true};
  } catch (const std::exception&) {
    return {"unreadable answer"};
  }
}

}  // namespace

int Ask(const AskOptions& options) {
  std::vector<SteamId> ids;
  for (const std::string& text : options.steam_ids) {
    SteamId id = 0;
    if (const std::string problem = SteamIdProblem(text, id); !problem.empty()) {
      fmt::print(stderr, "lendwatch: {}\n", problem);
      return kBadInput;
    }
    ids.push_back(id);
  }
  std::string key;
  const std::vector<Finding> problems = ReadApiKey(options.config_file, key);
  if (!problems.empty()) {
    PrintFindings(options.config_file, problems, stderr);
    return kBadInput;
  }
  bool all_answered = true;
  for (const SteamId id : ids) {
    const Verdict verdict =
        Judge(HttpsGet(fmt::format(ShareCheckUrlTemplate, key, id), options.https));
    fmt::print("{}: {}\n", id, verdict.text);
    all_answered = all_answered && verdict.answered;
  }
  return all_answered ? kAllAnswered : kNotAllAnswered;
}
