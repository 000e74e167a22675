#include "tools/lendwatch/input/Text.h"

#include <algorithm>
#include <cctype>

namespace lendwatch::tool {

std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line_start = before.rfind('\n') + 1;  // 0 when there is none
  return {1 + std::count(before.begin(), before.end(), '\n'), before.size() - line_start};
}

std::size_t LineOf(std::string_view text, std::size_t offset) {
  return LineAndColumn(text, offset).first;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace lendwatch::tool
