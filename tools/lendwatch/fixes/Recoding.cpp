#include "tools/lendwatch/fixes/Recoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <utf8.h>

namespace lendwatch::tool {

namespace {

// UTF-16 `units` as UTF-8; none when they hold a lone surrogate.
std::optional<std::string> UnitsAsUtf8(const std::u16string& units) {
  std::string text;
  try {
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(text));
  } catch (const utf8::exception&) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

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
  return UnitsAsUtf8(units);
}

#ifdef _WIN32

std::optional<std::string> SystemCodePage() {
  return fmt::format("Windows-{}", GetACP());
}

namespace {

// Whether `bytes` hold a character of more than one byte that is valid
// UTF-8 beside the bytes that are not: a file saved partly as UTF-8, whose
// reading in a code page would change those characters.
bool HoldsUtf8Character(std::string_view bytes) {
  for (auto at = bytes.begin(); at != bytes.end();) {
    const auto invalid = utf8::find_invalid(at, bytes.end());
    if (std::any_of(at, invalid, [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; })) {
      return true;
    }
    at = invalid == bytes.end() ? invalid : invalid + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> AnsiAsUtf8(std::string_view bytes) {
  if (GetACP() == CP_UTF8 || bytes.empty() || HoldsUtf8Character(bytes)) {
    return std::nullopt;
  }
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length,
                                       nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), size);
  if (std::any_of(wide.begin(), wide.end(), [](wchar_t c) { return c >= 0x80 && c <= 0x9F; })) {
    return std::nullopt;
  }
  return UnitsAsUtf8(std::u16string(wide.begin(), wide.end()));
}

#else

std::optional<std::string> SystemCodePage() { return std::nullopt; }

std::optional<std::string> AnsiAsUtf8(std::string_view) { return std::nullopt; }

#endif

std::optional<std::string> AsUtf8(std::string_view bytes, std::string_view encoding) {
  if (encoding == kUtf16) {
    return Utf16AsUtf8(bytes);
  }
  if (encoding == SystemCodePage()) {
    return AnsiAsUtf8(bytes);
  }
  return std::nullopt;
}

}  // namespace lendwatch::tool
