#include "tools/lendwatch/checkconfig/KeyElsewhere.h"

#include <cstddef>
#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// The bytes [first, second) of the last "APIKey" member's text, between its
// quotes: the member the plugin reads. None when no member is written so.
std::optional<std::pair<std::size_t, std::size_t>> ApiKeyValue(std::string_view bytes) {
  static const std::regex member(R"re("APIKey"[ \t\r\n]*:[ \t\r\n]*")re");
  std::optional<std::size_t> begin;
  for (auto match = std::cregex_iterator(bytes.data(), bytes.data() + bytes.size(), member);
       match != std::cregex_iterator(); ++match) {
    begin = static_cast<std::size_t>(match->position() + match->length());
  }
  if (!begin) {
    return std::nullopt;
  }
  std::size_t end = *begin;
  while (end < bytes.size() && bytes[end] != '"') {
    end += bytes[end] == '\\' ? 2 : 1;  // an escaped character, a quote say
  }
  return std::pair(*begin, std::min(end, bytes.size()));
}

// A warning for each place of `bytes` that holds `key` outside `own`, the
// text of "APIKey".
void CheckPlaces(std::string_view bytes, std::string_view key,
                 std::optional<std::pair<std::size_t, std::size_t>> own, Findings& findings) {
  for (const std::size_t at : KeyShapedRuns(bytes)) {
    if (!SameLetters(bytes.substr(at, kKeySize), key) ||
        (own && at >= own->first && at < own->second)) {
      continue;
    }
    const auto [line, column] = LineAndColumn(bytes, at + 1);
    findings.Add(finding::kKeyElsewhere,
                 fmt::format("{} at line {}, column {} is the key of \"APIKey\", which "
                             "stands in the wrong place there too: the plugin reads it only as "
                             "\"APIKey\"'s value, and whoever is shown the file sees it.",
                             kKeyShaped, line, column),
                 Advice{"delete it there; the key belongs in \"APIKey\" alone."},
                 "places of the key");
  }
}

}  // namespace

void CheckKeyElsewhere(std::string_view bytes, std::string_view key, Findings& findings) {
  const auto own = ApiKeyValue(bytes);
  // The key within "APIKey"'s text, when text stands around it there; each
  // once.
  std::set<std::string> keys;
  for (const std::size_t at : KeyShapedRuns(key)) {
    if (keys.insert(Lowered(key.substr(at, kKeySize))).second) {
      CheckPlaces(bytes, key.substr(at, kKeySize), own, findings);
    }
  }
}

}  // namespace lendwatch::tool
