#include "plugin/WithoutKeyText.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace lendwatch {

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) ==
         std::tolower(static_cast<unsigned char>(b));
}

// `text` with the kKeySize bytes at each of `starts`, in order, replaced.
std::string Replaced(std::string_view text, const std::vector<std::size_t>& starts) {
  const std::string shown = fmt::format("<{}>", kKeyShaped);
  std::string result;
  std::size_t from = 0;
  for (const std::size_t at : starts) {
    result.append(text.substr(from, at - from)).append(shown);
    from = at + kKeySize;
  }
  return result.append(text.substr(from));
}

}  // namespace

std::vector<std::size_t> KeyShapedRuns(std::string_view text) {
  std::vector<std::size_t> runs;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!IsHexDigit(text[at])) {
      ++at;
      continue;
    }
    const auto end = std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(at),
                                      text.end(), IsHexDigit);
    const std::size_t size = static_cast<std::size_t>(end - text.begin()) - at;
    if (size == kKeySize) {
      runs.push_back(at);
    }
    at += size;
  }
  return runs;
}

std::string WithoutKeyShapes(std::string_view text) {
  return Replaced(text, KeyShapedRuns(text));
}

std::string WithoutKey(std::string_view text, std::string_view key) {
  std::vector<std::size_t> starts;
  if (key.size() != kKeySize) {
    return std::string(text);
  }
  auto at = text.begin();
  while ((at = std::search(at, text.end(), key.begin(), key.end(), SameLetter)) != text.end()) {
    starts.push_back(static_cast<std::size_t>(at - text.begin()));
    at += static_cast<std::ptrdiff_t>(kKeySize);
  }
  return Replaced(text, starts);
}

}  // namespace lendwatch
