#include "tools/lendwatch/checkconfig/ApiKeyText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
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
#include "tools/lendwatch/checkconfig/JsonPlaces.h"
#include "tools/lendwatch/fixes/Fix.h"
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

// A key, no longer empty, that is not 32 hexadecimal characters.
void CheckKeyCharacters(std::string_view core, Findings& findings) {
  if (IsPlaceholder(core)) {
    // Named by what placeholders hold, never by its own text: a real key
    // pasted beside a "<" is a placeholder here too, and the key is not shown.
    findings.Add(finding::kKeyPlaceholder, fmt::format("\"APIKey\" is still a placeholder, not a key, so the Steam "
                               "Web API refuses every check: it holds one of \"{}\" (in "
                               "any letter case).",
                               fmt::join(kPlaceholderParts, "\", \"")),
                   Advice{fmt::format("put your own key there, 32 characters of 0-9 and A-F, "
                               "from {}.", kKeyPage)});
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
  findings.Add(
      finding::kKeyNotAKey,
      fmt::format("\"APIKey\" cannot be a Steam Web API key: it is {} character{} long{}, "
                  "while a key is 32 characters of 0-9 and A-F.",
                  length, length == 1 ? "" : "s",
                  listed.empty() ? "" : ", with " + listed + " among them"),
      Advice{fmt::format("copy your key again from {}.", kKeyPage)});
}


// The characters that do not show where they stand, which a copy from a
// web page or a chat brings along with a key.
struct InvisibleCharacter {
  char32_t c;
  std::string_view name;
};
constexpr InvisibleCharacter kInvisibles[] = {
    {0x00A0, "a no-break space (U+00A0)"},
    {0x2007, "a figure space (U+2007)"},
    {0x202F, "a narrow no-break space (U+202F)"},
    {0x200B, "a zero-width space (U+200B)"},
    {0x200C, "a zero-width non-joiner (U+200C)"},
    {0x200D, "a zero-width joiner (U+200D)"},
    {0x2060, "a word joiner (U+2060)"},
    {0xFEFF, "a byte-order mark (U+FEFF)"},
};

const InvisibleCharacter* InvisibleOf(char32_t c) {
  const auto found = std::find_if(std::begin(kInvisibles), std::end(kInvisibles),
                                  [c](const InvisibleCharacter& i) { return i.c == c; });
  return found == std::end(kInvisibles) ? nullptr : &*found;
}

// An invisible character of the key's text, at bytes [begin, end), and
// where it stands as the admin is told: "before the key", "inside the key,
// after its 16th character", "after the key".
struct InvisibleFound {
  std::size_t begin;
  std::size_t end;
  const InvisibleCharacter* what;
  std::string where;
};

// A key found in the text of "APIKey": the one run of exactly 32
// characters of 0-9 and A-F, once the invisible characters are passed
// over, with no such character on either side; the key's bytes are
// [begin, end) and what is around it, or inside it, is not the key's.
struct PastedKey {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<InvisibleFound> invisibles;
  std::size_t length = 0;  // of the whole text
  bool Alone() const { return begin == 0 && end == length && invisibles.empty(); }
};

std::string Ordinal(std::size_t n) {
  const std::size_t tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : n % 10 == 1              ? "st"
                       : n % 10 == 2              ? "nd"
                       : n % 10 == 3              ? "rd"
                                                  : "th";
  return fmt::format("{}{}", n, suffix);
}

std::optional<PastedKey> FoundKey(std::string_view text) {
  // The characters that show, each with where its bytes start; the parser
  // let only valid UTF-8 into the text.
  struct Shown {
    std::size_t begin;
    std::size_t end;
    bool hex;
  };
  std::vector<Shown> shown;
  std::vector<InvisibleFound> invisibles;
  for (auto at = text.begin(); at != text.end();) {
    const auto begin = static_cast<std::size_t>(at - text.begin());
    const char32_t c = utf8::next(at, text.end());
    const auto end = static_cast<std::size_t>(at - text.begin());
    if (const InvisibleCharacter* invisible = InvisibleOf(c)) {
      invisibles.push_back({begin, end, invisible, {}});
    } else {
      shown.push_back({begin, end, c < 0x80 && std::isxdigit(static_cast<int>(c)) != 0});
    }
  }
  std::optional<PastedKey> found;
  for (std::size_t at = 0; at < shown.size();) {
    std::size_t run = at;
    while (run < shown.size() && shown[run].hex) {
      ++run;
    }
    if (run - at == 32) {
      if (found) {
        return std::nullopt;  // two runs: which is the key is a guess
      }
      found = PastedKey{shown[at].begin, shown[run - 1].end, {}, text.size()};
    }
    at = run == at ? at + 1 : run;
  }
  if (!found) {
    return std::nullopt;
  }
  for (InvisibleFound& invisible : invisibles) {
    if (invisible.end <= found->begin) {
      invisible.where = "before the key";
    } else if (invisible.begin >= found->end) {
      invisible.where = "after the key";
    } else {
      // The characters shown from the key's start up to the invisible one;
      // both lists stand in the text's order.
      const auto from = [&](std::size_t at) {
        return std::lower_bound(shown.begin(), shown.end(), at,
                                [](const Shown& c, std::size_t begin) { return c.begin < begin; });
      };
      const auto before = static_cast<std::size_t>(from(invisible.begin) - from(found->begin));
      invisible.where = fmt::format("inside the key, after its {} character", Ordinal(before));
    }
  }
  found->invisibles = std::move(invisibles);
  return found;
}

// "white space at its start", "a line break at its end", ...: the white
// space around a key.
std::string SpaceAround(std::string_view before, std::string_view after) {
  return before.empty()  ? fmt::format("{} at its end", SpaceKind(after))
         : after.empty() ? fmt::format("{} at its start", SpaceKind(before))
                         : fmt::format("{} at its start and {} at its end", SpaceKind(before),
                                       SpaceKind(after));
}

bool IsWhiteSpace(std::string_view text) {
  return text.find_first_not_of(kWhiteSpace) == std::string_view::npos;
}

// The parts of the key's text that are not the key: what is before it and
// after it (invisible characters there included), and each invisible
// character inside it, as byte ranges of the text.
std::vector<std::pair<std::size_t, std::size_t>> NotTheKey(const PastedKey& pasted) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  if (pasted.begin > 0) {
    parts.emplace_back(0, pasted.begin);
  }
  for (const InvisibleFound& invisible : pasted.invisibles) {
    if (invisible.begin >= pasted.begin && invisible.end <= pasted.end) {
      parts.emplace_back(invisible.begin, invisible.end);
    }
  }
  if (pasted.end < pasted.length) {
    parts.emplace_back(pasted.end, pasted.length);
  }
  return parts;
}

// The text of "APIKey" as the file writes it: where it starts, and whether
// it is written byte for byte (without escapes).
struct KeyInFile {
  std::size_t begin = 0;
  std::string_view written;
};

std::optional<KeyInFile> KeyTextInFile(const Findings& findings) {
  const std::vector<Member> members = TopLevelMembers(findings.text());
  const Member* member = LastNamed(members, config_key::kApiKey.name);
  if (member == nullptr || member->value.end < member->value.begin + 2) {
    return std::nullopt;
  }
  const std::size_t begin = member->value.begin + 1;
  return KeyInFile{begin, findings.text().substr(begin, member->value.end - 1 - begin)};
}

// The byte ranges of the file to delete so that only the key's 32
// characters are left between the quotes: those of NotTheKey where the
// file writes the text byte for byte; else, when nothing is inside the
// key, what the file writes before and after the key's characters, which
// no escape can be part of.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> ToDelete(
    std::string_view key, const PastedKey& pasted, const KeyInFile& in_file) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  if (in_file.written == key) {
    for (const auto& [begin, end] : NotTheKey(pasted)) {
      parts.emplace_back(in_file.begin + begin, in_file.begin + end);
    }
    return parts;
  }
  const std::string_view the_key = key.substr(pasted.begin, pasted.end - pasted.begin);
  const std::size_t at = in_file.written.find(the_key);
  const bool inside = std::any_of(
      pasted.invisibles.begin(), pasted.invisibles.end(),
      [&](const InvisibleFound& i) { return i.begin >= pasted.begin && i.end <= pasted.end; });
  if (inside || the_key.size() != 32 || at == std::string_view::npos ||
      in_file.written.find(the_key, at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  if (at > 0) {
    parts.emplace_back(in_file.begin, in_file.begin + at);
  }
  if (at + 32 < in_file.written.size()) {
    parts.emplace_back(in_file.begin + at + 32, in_file.begin + in_file.written.size());
  }
  return parts;
}

// The fix of a key with something around it or inside it: delete what is
// not the key, in the file's own text; the key's 32 characters stay as
// they are, and are never an edit's text.
Fix DeleteAllButTheKey(std::string_view key, const PastedKey& pasted, const Findings& findings) {
  const Advice advice{"delete everything between the quotes of \"APIKey\" but the key's 32 "
                      "characters."};
  const std::optional<KeyInFile> in_file = KeyTextInFile(findings);
  const auto parts = in_file ? ToDelete(key, pasted, *in_file) : std::nullopt;
  if (!parts) {
    return advice;
  }
  Edits edits{findings.file(), {}};
  for (const auto& [begin, end] : *parts) {
    edits.edits.push_back(EditOf(findings.text(), begin, end, {}));
    if (!IsQuotable(edits.edits.back().old)) {
      return advice;
    }
  }
  return edits;
}

// The characters of key[begin, end) that show.
std::string Showing(std::string_view key, std::size_t begin, std::size_t end,
                    const std::vector<InvisibleFound>& invisibles) {
  std::string shown;
  // The invisibles stand in the key's order: the next one is the only one
  // that can start where the walk is.
  auto invisible = std::lower_bound(
      invisibles.begin(), invisibles.end(), begin,
      [](const InvisibleFound& i, std::size_t at) { return i.begin < at; });
  for (std::size_t at = begin; at < end;) {
    if (invisible != invisibles.end() && invisible->begin == at) {
      at = invisible->end;
      ++invisible;
    } else {
      shown += key[at++];
    }
  }
  return shown;
}

// The key with text around it, or with invisible characters in or around
// it, or white space: one finding that says what is not the key and where,
// never the key itself.
void KeyAsPasted(std::string_view key, const PastedKey& pasted, Findings& findings) {
  const std::string before = Showing(key, 0, pasted.begin, pasted.invisibles);
  const std::string after = Showing(key, pasted.end, pasted.length, pasted.invisibles);
  const Fix fix = DeleteAllButTheKey(key, pasted, findings);
  // The first few are named, the others counted.
  const std::size_t count = pasted.invisibles.size();
  std::vector<std::string> named;
  for (const InvisibleFound& invisible : pasted.invisibles) {
    if (named.size() == Findings::kShownOfAKind) {
      named.push_back(fmt::format("{} more", count - named.size()));
      break;
    }
    named.push_back(fmt::format("{} {}", invisible.what->name, invisible.where));
  }
  const std::string invisibles =
      named.empty() ? std::string()
                    : fmt::format("; it holds {} too, which {} not show",
                                  fmt::join(named, ", "), count == 1 ? "does" : "do");
  if (!IsWhiteSpace(before) || !IsWhiteSpace(after)) {
    std::vector<std::string> around;
    if (!before.empty()) {
      around.push_back(fmt::format("{} before it", Quoted(before)));
    }
    if (!after.empty()) {
      around.push_back(fmt::format("{} after it", Quoted(after)));
    }
    findings.Add(finding::kKeyWithText,
                 fmt::format("\"APIKey\" holds a key with text around it, {}{}; the plugin "
                             "sends the whole text, so the Steam Web API refuses every check.",
                             fmt::join(around, " and "), invisibles),
                 fix);
  } else if (!named.empty()) {
    findings.Add(finding::kKeyInvisible,
                 fmt::format("\"APIKey\" holds {}invisible character{} that a copy brought "
                             "along: {}{}; the plugin sends {} with the key, so the Steam Web "
                             "API refuses every check, and deleting {} there mends the key.",
                             count == 1 ? "an " : "", count == 1 ? "" : "s",
                             fmt::join(named, ", "),
                             before.empty() && after.empty()
                                 ? std::string()
                                 : fmt::format(", and {}", SpaceAround(before, after)),
                             count == 1 ? "it" : "them", count == 1 ? "it" : "them"),
                 fix);
  } else {
    findings.Add(finding::kKeyWithSpace,
                 fmt::format("\"APIKey\" has {}; the plugin sends the key unchanged, so "
                             "every check fails as if Steam were down.",
                             SpaceAround(before, after)),
                 fix);
  }
}

}  // namespace

void CheckKeyText(std::string_view key, Findings& findings) {
  const auto first = key.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    findings.Add(finding::kKeyEmpty, "\"APIKey\" is empty, so the Steam Web API refuses every check.",
                 Advice{fmt::format("put your key from {} between the quotes.", kKeyPage)});
    return;
  }
  if (const std::optional<PastedKey> pasted = FoundKey(key)) {
    if (!pasted->Alone()) {
      KeyAsPasted(key, *pasted, findings);
    }
    return;
  }
  const auto last = key.find_last_not_of(kWhiteSpace);
  const std::string_view core = key.substr(first, last + 1 - first);
  if (core.size() != key.size()) {
    findings.Add(finding::kKeyWithSpace,
                 fmt::format("\"APIKey\" has {}; the plugin sends the key unchanged, so every "
                             "check fails as if Steam were down.",
                             SpaceAround(key.substr(0, first), key.substr(last + 1))),
                 Advice{"write the key alone between the quotes, with nothing before or "
                        "after it: \"APIKey\": \"<your key>\"."});
  }
  CheckKeyCharacters(core, findings);
}

}  // namespace lendwatch::tool
