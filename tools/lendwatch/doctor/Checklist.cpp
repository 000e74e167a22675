#include "tools/lendwatch/doctor/Checklist.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tools/lendwatch/input/Lines.h"
#include "tools/pe/ReadableName.h"

namespace lendwatch::tool {

namespace {

// How many of the names a line shows.
constexpr std::size_t kNamesShown = 3;

}  // namespace

void Checklist::Ok(const std::string& path, const std::string& text) {
  PrintLine(stdout, fmt::format("{}: ok: {}", path, text));
}

void Checklist::Note(const std::string& path, const std::string& text) {
  Findings(path, {Finding{Finding::Kind::kNote, text, {}}});
}

void Checklist::Error(const std::string& path, const std::string& text, const std::string& fix) {
  Findings(path, {Finding{Finding::Kind::kError, text, fix}});
}

void Checklist::Findings(const std::string& path, std::vector<Finding> findings) {
  for (Finding& finding : findings) {
    if (finding.matches_nobody) {
      finding.kind = Finding::Kind::kError;
      ++whitelist_problems_;
    }
  }
  PrintFindings(path, findings, stdout);
  std::fflush(stdout);
  problems_ += static_cast<std::size_t>(std::count_if(
      findings.begin(), findings.end(),
      [](const Finding& finding) { return finding.kind == Finding::Kind::kError; }));
}

void Checklist::Problem() {
  ++problems_;
}

std::size_t Checklist::problems() const {
  return problems_;
}

void Checklist::Verdict() const {
  if (problems_ == 0) {
    PrintLine(stdout, "The plugin will load and screen players here.");
    return;
  }
  const std::string count =
      fmt::format("{} {} to fix", problems_, problems_ == 1 ? "problem" : "problems");
  if (problems_ == whitelist_problems_) {
    const char* entries =
        problems_ == 1 ? "that whitelist entry was" : "those whitelist entries were";
    PrintLine(stdout, fmt::format("{}: until then the plugin loads and screens players here, "
                                  "but screens the players {} meant to let through as well.",
                                  count, entries));
    return;
  }
  PrintLine(stdout,
            fmt::format("{}: until then the plugin will not load, or not screen players, here.",
                        count));
}

std::string FirstNames(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  std::transform(names.begin(), names.begin() + std::min(names.size(), kNamesShown),
                 std::back_inserter(shown), pe::ReadableName);
  const std::string more =
      names.size() > kNamesShown ? fmt::format(" and {} more", names.size() - kNamesShown) : "";
  return fmt::format("{}{}", fmt::join(shown, ", "), more);
}

}  // namespace lendwatch::tool
