#include "tools/lendwatch/fixes/Recoding.h"

#include <iterator>

#include <utf8.h>

namespace lendwatch::tool {

std::optional<std::string> Utf16AsUtf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0 || bytes.empty()) {
    return std::nullopt;
  }
  bool big_endian = bytes[0] == '\0';
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    big_endian = bytes.starts_with("\xFE\xFF");
    bytes.remove_prefix(2);
  }
  std::u16string units;
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    units += static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  std::string text;
  try {
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(text));
  } catch (const utf8::exception&) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> AsUtf8(std::string_view bytes, std::string_view encoding) {
  if (encoding == kUtf16) {
    return Utf16AsUtf8(bytes);
  }
  return std::nullopt;
}

}  // namespace lendwatch::tool
