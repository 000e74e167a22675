#include "tools/lendwatch/input/ShownArgument.h"

#include <cctype>

#include <fmt/format.h>

#include "plugin/ShownText.h"

namespace lendwatch::tool {

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Where the character that starts at or before `at` begins: a cut there
// splits no UTF-8 character.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
    --at;
  }
  return at;
}

}  // namespace

bool HoldsKeyShapedText(std::string_view text) {
  std::size_t run = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && IsHexDigit(text[at])) {
      ++run;
      continue;
    }
    if (run == 32) {
      return true;
    }
    run = 0;
  }
  return false;
}

std::string ShownArgument(std::string_view text) {
  if (HoldsKeyShapedText(text)) {
    return "a text shaped like a Steam Web API key";
  }
  if (text.size() <= kLongestShownArgument) {
    return fmt::format("\"{}\"", ShownText(text).Text());
  }
  const std::string_view kept = text.substr(0, CharacterStart(text, kLongestShownArgument));
  return fmt::format("\"{}...\" ({} bytes in all)", ShownText(kept).Text(), text.size());
}

}  // namespace lendwatch::tool
