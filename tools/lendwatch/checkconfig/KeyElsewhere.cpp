#include "tools/lendwatch/checkconfig/KeyElsewhere.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/ConfigKeys.h"
#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/checkconfig/JsonPlaces.h"
#include "tools/lendwatch/fixes/Fix.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// A warning for each place of `bytes` that holds `key` outside `own`, the
// text of "APIKey".
void CheckPlaces(std::string_view bytes, std::string_view key, const Member* own,
                 Findings& findings) {
  for (const std::size_t at : KeyShapedRuns(bytes)) {
    if (!SameLetters(bytes.substr(at, kKeySize), key) ||
        (own != nullptr && at >= own->value.begin && at < own->value.end)) {
      continue;
    }
    const Edit place = EditOf(bytes, at, at, {});
    findings.Add(finding::kKeyElsewhere,
                 fmt::format("{} at line {}, column {} is the key of \"APIKey\", which "
                             "stands in the wrong place there too: the plugin reads it only as "
                             "\"APIKey\"'s value, and whoever is shown the file sees it.",
                             kKeyShaped, place.line, place.column),
                 Advice{"delete it there; the key belongs in \"APIKey\" alone."},
                 "places of the key");
  }
}

}  // namespace

void CheckKeyElsewhere(std::string_view bytes, std::string_view key, Findings& findings) {
  // The member the plugin reads.
  const std::vector<Member> members = TopLevelMembers(bytes);
  const Member* own = LastNamed(members, config_key::kApiKey.name);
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
