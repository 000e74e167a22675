#include "tools/lendwatch/checkconfig/KeyElsewhere.h"

#include <cstddef>
#include <optional>
#include <regex>
#include <string>

#include <fmt/format.h>

#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

namespace {

// Where the text of the last "APIKey" member's value begins, after its
// opening quote: the member the plugin reads. None when no member is
// written so.
std::optional<std::size_t> ApiKeyValueAt(std::string_view bytes) {
  static const std::regex member(R"re("APIKey"[ \t\r\n]*:[ \t\r\n]*")re");
  std::optional<std::size_t> at;
  for (auto match = std::cregex_iterator(bytes.data(), bytes.data() + bytes.size(), member);
       match != std::cregex_iterator(); ++match) {
    at = static_cast<std::size_t>(match->position() + match->length());
  }
  return at;
}

// A warning for each place of `bytes` that holds `key` but the first at
// or after `own`, the value of "APIKey".
void CheckPlaces(std::string_view bytes, std::string_view key, std::optional<std::size_t> own,
                 Findings& findings) {
  bool own_seen = false;
  for (const std::size_t at : KeyShapedRuns(bytes)) {
    if (!SameLetters(bytes.substr(at, kKeySize), key)) {
      continue;
    }
    if (!own_seen && own && at >= *own) {
      own_seen = true;  // the first after the member's quote is its value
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
  const std::optional<std::size_t> own = ApiKeyValueAt(bytes);
  // The key within "APIKey"'s text, when text stands around it there.
  for (const std::size_t at : KeyShapedRuns(key)) {
    CheckPlaces(bytes, key.substr(at, kKeySize), own, findings);
  }
}

}  // namespace lendwatch::tool
