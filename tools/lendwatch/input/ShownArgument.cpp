#include "tools/lendwatch/input/ShownArgument.h"

#include <fmt/format.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"

namespace lendwatch::tool {

namespace {

// Where the character that starts at or before `at` begins: a cut there
// splits no UTF-8 character.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
    --at;
  }
  return at;
}

}  // namespace

bool HoldsKeyShapedText(std::string_view text) { return !KeyShapedRuns(text).empty(); }

std::string ShownArgument(std::string_view text) {
  if (HoldsKeyShapedText(text)) {
    return std::string(kKeyShaped);
  }
  if (text.size() <= kLongestShownArgument) {
    return fmt::format("\"{}\"", ShownText(text).Text());
  }
  const std::string_view kept = text.substr(0, CharacterStart(text, kLongestShownArgument));
  return fmt::format("\"{}...\" ({} bytes in all)", ShownText(kept).Text(), text.size());
}

}  // namespace lendwatch::tool
