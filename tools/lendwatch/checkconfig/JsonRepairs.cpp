#include "tools/lendwatch/checkconfig/JsonRepairs.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "tools/lendwatch/checkconfig/StrictScan.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

// The quotes a word processor or a chat program writes in place of
// straight ones: “ ” and ‘ ’.
constexpr std::array<std::string_view, 4> kCurlyQuotes = {"\u201c", "\u201d", "\u2018",
                                                          "\u2019"};

// The curly quote at `at` in `text`, or an empty text when there is none.
std::string_view CurlyQuoteAt(std::string_view text, std::size_t at) {
  for (const std::string_view quote : kCurlyQuotes) {
    if (text.substr(at).starts_with(quote)) {
      return quote;
    }
  }
  return {};
}

bool IsSingle(std::string_view quote) { return quote == kCurlyQuotes[2] || quote == kCurlyQuotes[3]; }

// Whether what follows `at`, past white space, ends a JSON string: a colon,
// a comma, a closing bracket, or the end of the text.
bool EndsString(std::string_view text, std::size_t at) {
  at = text.find_first_not_of(" \t\r\n", at);
  return at == std::string_view::npos || std::string_view(":,}]").find(text[at]) != std::string_view::npos;
}

// The size of the quote at `at` when it closes a string that `opening`
// opened (none for a straight quote), else 0.
std::size_t ClosingQuote(std::string_view text, std::size_t at, std::string_view opening) {
  if (opening.empty()) {
    return text[at] == '"' ? 1 : 0;
  }
  const std::string_view curly = CurlyQuoteAt(text, at);
  const bool of_its_kind =
      curly.empty() ? text[at] == '"' && !IsSingle(opening) : IsSingle(curly) == IsSingle(opening);
  const std::size_t size = curly.empty() ? 1 : curly.size();
  return of_its_kind && EndsString(text, at + size) ? size : 0;
}

// The edits that straighten the curly quotes standing as JSON's quotes, and
// those that delete a comma before } or ].
struct Repairs {
  std::vector<Edit> quotes;
  std::vector<std::string_view> kinds;  // in the order of kCurlyQuotes
  std::vector<Edit> commas;
};

// Walks the text as JSON's strings stand in it: a string opened by a
// straight quote is the file's own and ends at the next one; one opened by
// a curly quote ends at a quote of its kind (or a straight one) that a
// colon, a comma, a bracket or the end follows.
Repairs FindRepairs(std::string_view text) {
  Repairs repairs;
  const auto straighten = [&](std::size_t at, std::string_view quote) {
    repairs.quotes.push_back(EditOf(text, at, at + quote.size(), "\""));
    if (std::find(repairs.kinds.begin(), repairs.kinds.end(), quote) == repairs.kinds.end()) {
      repairs.kinds.push_back(quote);
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view opening = CurlyQuoteAt(text, at);
    if (text[at] == '"' || !opening.empty()) {
      if (!opening.empty()) {
        straighten(at, opening);
      }
      const std::size_t size = opening.empty() ? 1 : opening.size();
      for (at += size; at < text.size(); ++at) {
        if (text[at] == '\\') {
          ++at;
          continue;
        }
        if (const std::size_t closing = ClosingQuote(text, at, opening)) {
          if (!opening.empty() && text[at] != '"') {
            straighten(at, text.substr(at, closing));
          }
          at += closing;
          break;
        }
      }
      continue;
    }
    if (text[at] == ',') {
      const std::size_t next = text.find_first_not_of(" \t\r\n", at + 1);
      if (next != std::string_view::npos && (text[next] == ']' || text[next] == '}')) {
        repairs.commas.push_back(EditOf(text, at, at + 1, {}));
      }
    }
    ++at;
  }
  std::sort(repairs.kinds.begin(), repairs.kinds.end(), [](std::string_view a, std::string_view b) {
    return std::find(kCurlyQuotes.begin(), kCurlyQuotes.end(), a) <
           std::find(kCurlyQuotes.begin(), kCurlyQuotes.end(), b);
  });
  return repairs;
}

// `text` with `edits`, which stand in the order of the text and do not
// overlap, made.
std::string Edited(std::string_view text, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  std::string edited(text);
  for (const Edit& edit : edits) {
    edited.replace(edit.begin, edit.end - edit.begin, edit.text);
  }
  return edited;
}

bool ReadsStrictly(const std::string& text) {
  StrictScan scan;
  return json::sax_parse(text, &scan, json::input_format_t::json, false) && !scan.error_at();
}

std::string InAll(std::size_t count) {
  return count > 1 ? fmt::format(", {} in all", count) : std::string();
}

}  // namespace

bool RepairableQuotesAndCommas(Findings& findings) {
  const Repairs repairs = FindRepairs(findings.text());
  if (repairs.quotes.empty() && repairs.commas.empty()) {
    return false;
  }
  std::vector<Edit> all = repairs.quotes;
  all.insert(all.end(), repairs.commas.begin(), repairs.commas.end());
  if (!ReadsStrictly(Edited(findings.text(), all))) {
    return false;
  }
  if (!repairs.quotes.empty()) {
    const Edit& first = repairs.quotes.front();
    findings.Add(
        finding::kCurlyQuotes,
        fmt::format("the file has curly quotes ({}), the first at line {}, column {}{}; JSON "
                    "takes only straight quotes (\"), so the plugin does not load.",
                    fmt::join(repairs.kinds, " "), first.line, first.column,
                    InAll(repairs.quotes.size())),
        Edits{findings.file(), repairs.quotes});
  }
  if (!repairs.commas.empty()) {
    const Edit& first = repairs.commas.front();
    findings.Add(finding::kTrailingComma,
                 fmt::format("there is a comma before a closing bracket, the first at line {}, "
                             "column {}{}; JSON takes none there, so the plugin does not load.",
                             first.line, first.column, InAll(repairs.commas.size())),
                 Edits{findings.file(), repairs.commas});
  }
  return true;
}

}  // namespace lendwatch::tool
