#include "tools/lendwatch/checkconfig/ApiKeyText.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include "config/ConfigKeys.h"
#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

// What a template's placeholder holds, in any letter case.
constexpr std::string_view kPlaceholderParts[] = {
    "<", ">", "...", "your", "key", "here", "xxx", "placeholder", "insert", "paste"};

bool IsPlaceholder(std::string_view key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const std::string_view part : kPlaceholderParts) {
    if (lower.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// "a line break" or "white space" for the part of a key outside its core.
std::string_view SpaceKind(std::string_view space) {
  return space.find_first_of("\r\n") != std::string_view::npos ? "a line break" : "white space";
}

// A key copied into the "<your key>" of a fix line with its angle brackets.
bool IsBracketedKey(std::string_view key) {
  return key.size() == 34 && key.front() == '<' && key.back() == '>' &&
         IsKeyShaped(key.substr(1, 32));
}

// A key, no longer empty, that is not 32 hexadecimal characters.
void CheckKeyCharacters(std::string_view core, Findings& findings) {
  if (IsBracketedKey(core)) {
    findings.Error("\"APIKey\" holds a key inside angle brackets; the plugin sends the "
                   "brackets along, so the Steam Web API refuses every check.",
                   "delete the < and >: the brackets only mark where the key goes.");
    return;
  }
  if (IsPlaceholder(core)) {
    // Named by what placeholders hold, never by its own text: a real key
    // pasted beside a "<" is a placeholder here too, and the key is not shown.
    findings.Error(fmt::format("\"APIKey\" is still a placeholder, not a key, so the Steam "
                               "Web API refuses every check: it holds one of \"{}\" (in "
                               "any letter case).",
                               fmt::join(kPlaceholderParts, "\", \"")),
                   fmt::format("put your own key there, 32 characters of 0-9 and A-F, "
                               "from {}.", kKeyPage));
    return;
  }
  // The parser let only valid UTF-8 into the key: its characters are code
  // points, and each other one is shown escaped, so that an invisible one
  // (a no-break space, say) can be seen.
  std::set<char32_t> others;
  std::size_t length = 0;
  for (auto at = core.begin(); at != core.end(); ++length) {
    const char32_t c = utf8::next(at, core.end());
    if (c > 0x7F || std::isxdigit(static_cast<int>(c)) == 0) {
      others.insert(c);
    }
  }
  std::vector<std::string> shown;
  for (const char32_t c : others) {
    shown.push_back(json(utf8::utf32to8(std::u32string(1, c))).dump(-1, ' ', true));
  }
  const std::string listed = fmt::format("{}", fmt::join(shown, " "));
  findings.Error(
      fmt::format("\"APIKey\" cannot be a Steam Web API key: it is {} character{} long{}, "
                  "while a key is 32 characters of 0-9 and A-F.",
                  length, length == 1 ? "" : "s",
                  listed.empty() ? "" : ", with " + listed + " among them"),
      fmt::format("copy your key again from {}.", kKeyPage));
}

}  // namespace

void CheckKeyText(std::string_view key, Findings& findings) {
  const auto first = key.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    findings.Error("\"APIKey\" is empty, so the Steam Web API refuses every check.",
                   fmt::format("put your key from {} between the quotes.", kKeyPage));
    return;
  }
  const auto last = key.find_last_not_of(kWhiteSpace);
  const std::string_view core = key.substr(first, last + 1 - first);
  if (core.size() != key.size()) {
    const std::string_view before = key.substr(0, first);
    const std::string_view after = key.substr(last + 1);
    const std::string where =
        before.empty() ? fmt::format("{} at its end", SpaceKind(after))
        : after.empty() ? fmt::format("{} at its start", SpaceKind(before))
                        : fmt::format("{} at its start and {} at its end",
                                      SpaceKind(before), SpaceKind(after));
    findings.Error(fmt::format("\"APIKey\" has {}; the plugin sends the key unchanged, so "
                               "every check fails as if Steam were down.", where),
                   "write the key alone between the quotes, with nothing before or "
                   "after it: \"APIKey\": \"<your key>\".");
  }
  if (!IsKeyShaped(core)) {
    CheckKeyCharacters(core, findings);
  }
}

}  // namespace lendwatch::tool
