#include "tools/lendwatch/checkconfig/ConfigParse.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "config/OpenedFile.h"
#include "plugin/WithoutFileText.h"
#include "tools/lendwatch/checkconfig/ConfigEncoding.h"
#include "tools/lendwatch/checkconfig/JsonRepairs.h"
#include "tools/lendwatch/checkconfig/StrictScan.h"
#include "tools/lendwatch/input/FileRead.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

// The largest config file read: 2 MiB hold some 100,000 whitelisted Steam
// IDs, far more than a server's list, and the most deeply nested file of
// that size still parses in well under 200 MB.
constexpr std::uintmax_t kLargestConfig = std::uintmax_t{2} << 20;

// The JSON library's message without its "[json.exception...] " prefix,
// and without the text of the file it quotes, which may be the key.
std::string_view PlainMessage(const json::exception& error) {
  std::string_view message = WithoutFileText(error.what());
  if (const auto end = message.find("] "); end != std::string_view::npos) {
    message.remove_prefix(end + 2);
  }
  return message;
}

// A number beyond the range of a double (1e400) is valid JSON that the
// library will not read; its error names no place, so the reading's stop
// is found again.
void NumberTooLarge(const json::out_of_range& error, std::string_view text,
                    Findings& findings) {
  StrictScan scan;
  json::sax_parse(text, &scan, json::input_format_t::json, false);
  const auto [line, column] = LineAndColumn(text, scan.error_at().value_or(text.size()));
  findings.Add(finding::kNumberTooLarge, fmt::format("the number at line {}, column {} is too large for the plugin's "
                             "JSON reading ({}), so the plugin does not load.",
                             line, column, PlainMessage(error)),
                 Advice{"write the number as meant: a Steam ID is a whole number of 17 digits, "
                 "7656119..., without a point or an exponent."});
}

void NotJson(const json::exception& error, Findings& findings) {
  findings.Add(finding::kNotJson, fmt::format("this is not valid JSON, so the plugin does not load: {}.",
                             PlainMessage(error)),
                 Advice{"correct the JSON at that place; the usual causes are a missing "
                 "comma or quote, a comma before } or ], or a comment."});
}

// Where the text in quotes that `offset` stands in began, when it stands in
// one: the offset of its opening quote.
std::optional<std::size_t> OpeningQuoteBefore(std::string_view text, std::size_t offset) {
  std::optional<std::size_t> opening;
  for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
    if (opening && text[at] == '\\') {
      ++at;  // the escaped character
    } else if (text[at] == '"') {
      opening = opening ? std::nullopt : std::optional(at);
    }
  }
  return opening;
}

// A text in quotes whose closing quote is missing: the JSON library stops
// at the end of its line, or of the file, and names that place; the place
// to mend is where the text began. Says so and returns true, or returns
// false for any other error.
bool UnclosedText(std::string_view text, const json::parse_error& error, Findings& findings) {
  const std::size_t stop = error.byte - 1;  // the character the reading stopped at
  const bool at_line_end =
      stop < text.size() && (text[stop] == '\n' || text.substr(stop, 2) == "\r\n");
  if (!at_line_end && stop < text.size()) {
    return false;
  }
  const std::optional<std::size_t> opening = OpeningQuoteBefore(text, stop);
  if (!opening) {
    return false;
  }
  const auto [line, column] = LineAndColumn(text, *opening + 1);
  findings.Add(finding::kNotJson,
               fmt::format("this is not valid JSON, so the plugin does not load: the text in "
                           "quotes that begins at line {}, column {} has no closing quote before "
                           "the end of {}.",
                           line, column, at_line_end ? "its line" : "the file"),
               Advice{"end that text with a \" on its own line; a line break inside a text is "
                      "written \\n."});
  return true;
}

}  // namespace

std::string ReadAsThePlugin(const std::string& path) {
  return ReadFile(path, kLargestConfig, std::ios::in).value_or(std::string());
}

std::string ReadBytes(const std::string& path) {
  return ReadFile(path, kLargestConfig, std::ios::binary).value_or(std::string());
}

std::optional<json> ParseLikeThePlugin(const std::string& path, std::string_view bytes,
                                       Findings& findings) {
  if (IsUtf16(bytes)) {
    SavedAsUtf16(findings);
    return std::nullopt;
  }
  json config;
  try {
    ParseConfigFile(path, config);
  } catch (const json::parse_error& error) {
    if (!StoppedByEncoding(bytes, error, findings) && !RepairableQuotesAndCommas(findings) &&
        !UnclosedText(bytes, error, findings)) {
      NotJson(error, findings);
    }
    return std::nullopt;
  } catch (const json::out_of_range& error) {
    NumberTooLarge(error, bytes, findings);
    return std::nullopt;
  } catch (const json::exception& error) {
    NotJson(error, findings);
    return std::nullopt;
  } catch (const std::runtime_error&) {
    findings.Add(finding::kUnopened, "the file cannot be opened.", Advice{"make it readable for the server."});
    return std::nullopt;
  }
  return config;
}

Problem PathProblem(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(ToFileSystemPath(path), error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return fmt::format("{}: there is no such file", path);
  }
  if (status.type() == std::filesystem::file_type::directory) {
    return fmt::format("{}: is a folder, not a config file", path);
  }
  if (const Problem problem = UnreadableConfig(path)) {
    return fmt::format("{}: {}", path, *problem);
  }
  if (!OpenedFile(ToFileSystemPath(path), std::ios::in).is_open()) {
    return fmt::format("{}: cannot be read", path);
  }
  return {};
}

Problem UnreadableConfig(const std::string& path) {
  return UnreadableFile(path, kLargestConfig, "a config file");
}

}  // namespace lendwatch::tool
