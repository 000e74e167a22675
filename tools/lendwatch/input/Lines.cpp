#include "tools/lendwatch/input/Lines.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

namespace {

// The keys hidden, as config.json writes them.
std::vector<std::string>& HiddenKeys() {
  static std::vector<std::string> keys;
  return keys;
}

}  // namespace

void HideKey(std::string_view key) {
  for (const std::size_t at : KeyShapedRuns(key)) {
    HiddenKeys().emplace_back(key.substr(at, kKeySize));
  }
}

bool IsHiddenKey(std::string_view text) {
  const std::vector<std::string>& keys = HiddenKeys();
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& key) { return SameLetters(key, text); });
}

void PrintLine(std::FILE* to, std::string_view line) {
  std::string shown(line);
  for (const std::string& key : HiddenKeys()) {
    shown = WithoutKey(shown, key);
  }
  fmt::print(to, "{}\n", ShownString(shown, std::string_view::npos));
}

}  // namespace lendwatch::tool
