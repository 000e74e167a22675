#include "tools/lendwatch/checkconfig/ConfigEncoding.h"

#include <fmt/format.h>
#include <utf8.h>

#include "tools/lendwatch/fixes/Recoding.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

using json = nlohmann::json;

namespace {

constexpr const char* kSaveAsUtf8 =
    "save it as UTF-8 (in Notepad: File, Save as, Encoding UTF-8).";

// Where the first byte that is not UTF-8 stands, when there is one.
std::optional<std::size_t> FirstNonUtf8(std::string_view bytes) {
  const auto invalid = utf8::find_invalid(bytes.begin(), bytes.end());
  if (invalid == bytes.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(invalid - bytes.begin());
}

// The parser stopped at or after the first byte that is not UTF-8, so that
// byte stopped it: a file saved in a Windows code page, whose é, ü or ł are
// single bytes.
bool StoppedAtNonUtf8(const json::parse_error& error, std::string_view bytes) {
  const std::optional<std::size_t> at = FirstNonUtf8(bytes);
  return at && *at < error.byte;
}

// A file Notepad saved as "ANSI" is re-encoded from the system's code page
// where every byte of it is defined there; elsewhere it is the admin's to
// save again.
Fix AnsiFix(std::string_view bytes, const std::string& file) {
  const std::optional<std::string> page = SystemCodePage();
  if (page && AnsiAsUtf8(bytes)) {
    return Recode{file, *page};
  }
  return Advice{kSaveAsUtf8};
}

void NotUtf8(std::string_view bytes, Findings& findings) {
  const std::size_t at = *FirstNonUtf8(bytes);
  const std::size_t line = LineOf(bytes, at);
  findings.Add(finding::kNotUtf8, fmt::format("the file is not saved as UTF-8 (byte 0x{:02X} on line {} is "
                             "not UTF-8; a Windows code page writes letters such as \"\u00e9\" "
                             "so); the plugin reads UTF-8 only, so it does not load.",
                             static_cast<unsigned char>(bytes[at]), line),
                 AnsiFix(bytes, findings.file()));
}

void NulStopsReading(std::string_view bytes, std::size_t at, Findings& findings) {
  const auto [line, column] = LineAndColumn(bytes, at + 1);
  findings.Add(finding::kNul, fmt::format("the file holds a zero byte (NUL) at line {}, column {}, where "
                             "the plugin's reading stops, so it does not load.",
                             line, column),
                 Advice{fmt::format("{}.", kDeleteNul)});
}

}  // namespace

bool IsUtf16(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return true;
  }
  return bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0');
}

void SavedAsUtf16(Findings& findings) {
  const char* text = "the file is saved as UTF-16; the plugin reads UTF-8 only, so it does not load.";
  if (Utf16AsUtf8(findings.text())) {
    findings.Add(finding::kUtf16, text, Recode{findings.file(), std::string(kUtf16)});
  } else {
    findings.Add(finding::kUtf16, text, Advice{kSaveAsUtf8});
  }
}

bool StoppedByEncoding(std::string_view bytes, const nlohmann::json::parse_error& error,
                       Findings& findings) {
  if (const auto nul = FirstNul(bytes); nul && *nul < error.byte) {
    NulStopsReading(bytes, *nul, findings);
  } else if (StoppedAtNonUtf8(error, bytes)) {
    NotUtf8(bytes, findings);
  } else {
    return false;
  }
  return true;
}

std::optional<std::size_t> FirstNul(std::string_view bytes) {
  const std::size_t at = bytes.find('\0');
  return at == std::string_view::npos ? std::nullopt : std::optional(at);
}

}  // namespace lendwatch::tool
