#include "tools/lendwatch/checkconfig/StrictScan.h"

#include <fmt/format.h>

#include "tools/lendwatch/checkconfig/ConfigEncoding.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

constexpr std::string_view kRepeatedKeys = "keys are given more than once";

}  // namespace

bool StrictScan::key(string_t& name) {
  if (depth_ == 1) {
    if (counts_[name]++ == 0) {
      order_.push_back(name);
    }
  }
  return true;
}

bool StrictScan::parse_error(std::size_t position, const std::string&,
                             const nlohmann::detail::exception&) {
  error_at_ = position;
  return false;
}

std::vector<std::pair<std::string, int>> StrictScan::Repeated() const {
  std::vector<std::pair<std::string, int>> repeated;
  for (const std::string& name : order_) {
    if (const int count = counts_.at(name); count > 1) {
      repeated.emplace_back(name, count);
    }
  }
  return repeated;
}

void CheckStrictly(std::string_view bytes, Findings& findings) {
  StrictScan scan;
  json::sax_parse(bytes, &scan, json::input_format_t::json, true);
  for (const auto& [name, count] : scan.Repeated()) {
    findings.Add(finding::kRepeatedKey, 
        fmt::format("\"{}\" is given {} times; the plugin uses only the last one.", name, count),
        Advice{fmt::format("keep one \"{}\" and delete the others.", name)}, kRepeatedKeys);
  }
  // The plugin's reading succeeded, so a strict failure is text after the
  // end of the document, and a NUL the text after it.
  if (const auto nul = FirstNul(bytes); nul && !scan.error_at()) {
    const auto [line, column] = LineAndColumn(bytes, *nul + 1);
    findings.Add(finding::kNulAfter, 
        fmt::format("there is a zero byte (NUL) after the end of the settings, at line {}, "
                    "column {}; the plugin ignores it and all text after it.",
                    line, column),
        Advice{fmt::format("{}, and move any settings after it inside the outer {{ }}.", kDeleteNul)});
  } else if (const auto position = scan.error_at()) {
    const std::size_t line = LineOf(bytes, *position);
    findings.Add(finding::kTextAfter, 
        fmt::format("there is text after the end of the settings, on line {}; "
                    "the plugin ignores it.", line),
        Advice{"delete it, or move the settings it holds inside the outer { }."});
  }
}

}  // namespace lendwatch::tool
