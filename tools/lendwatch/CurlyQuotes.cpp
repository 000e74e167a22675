#include "tools/lendwatch/CurlyQuotes.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include "tools/lendwatch/StrictScan.h"
#include "tools/lendwatch/Text.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

// The quotes a word processor or a chat program writes in place of
// straight ones: “ ” and ‘ ’.
constexpr std::array<std::string_view, 2> kCurlyDoubleQuotes = {"\u201c", "\u201d"};
constexpr std::array<std::string_view, 4> kCurlyQuotes = {"\u201c", "\u201d", "\u2018",
                                                          "\u2019"};

// Whether `text` reads as the plugin reads it once each of `quotes` in it
// is a straight double quote.
bool ReadsStraightened(std::string_view text, std::span<const std::string_view> quotes) {
  std::string straight;
  straight.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto quote = std::find_if(quotes.begin(), quotes.end(), [&](std::string_view q) {
      return text.substr(at).starts_with(q);
    });
    if (quote == quotes.end()) {
      straight += text[at++];
    } else {
      straight += '"';
      at += quote->size();
    }
  }
  StrictScan scan;
  return json::sax_parse(straight, &scan, json::input_format_t::json, false) &&
         !scan.error_at();
}

// Where the first of `quotes` stands in `text`, as an editor counts: the
// line and the character within it, from 1; and how many there are.
struct QuotesFound {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t count = 0;
  std::vector<std::string_view> kinds;
};

QuotesFound FindQuotes(std::string_view text, std::span<const std::string_view> quotes) {
  QuotesFound found;
  std::size_t first = std::string_view::npos;
  for (const std::string_view quote : quotes) {
    const auto at = text.find(quote);
    if (at == std::string_view::npos) {
      continue;
    }
    found.kinds.push_back(quote);
    first = std::min(first, at);
    for (auto next = at; next != std::string_view::npos; next = text.find(quote, next + 1)) {
      ++found.count;
    }
  }
  const std::string_view before = text.substr(0, first);
  const std::size_t line_start = before.rfind('\n') + 1;  // 0 when there is none
  found.line = LineOf(text, first);
  found.column = 1 + utf8::unchecked::distance(before.begin() + line_start, before.end());
  return found;
}

}  // namespace

bool CurlyQuotes(std::string_view bytes, Findings& findings) {
  std::span<const std::string_view> quotes = kCurlyDoubleQuotes;
  if (!ReadsStraightened(bytes, quotes)) {
    quotes = kCurlyQuotes;
    if (!ReadsStraightened(bytes, quotes)) {
      return false;
    }
  }
  const QuotesFound found = FindQuotes(bytes, quotes);
  findings.Error(
      fmt::format("the file has curly quotes ({}), the first at line {}, column {}{}; JSON "
                  "takes only straight quotes (\"), so the plugin does not load.",
                  fmt::join(found.kinds, " "), found.line, found.column,
                  found.count > 1 ? fmt::format(", {} in all", found.count) : std::string()),
      Advice{"write each of them as a straight \" (a word processor or a chat program curls "
      "quotes; edit config.json in a plain text editor such as Notepad)."});
  return true;
}

}  // namespace lendwatch::tool
