#include "tools/lendwatch/checkconfig/Findings.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Lines.h"

namespace lendwatch::tool {

void Findings::Error(std::string text, std::string fix) {
  Add(Finding::Kind::kError, std::move(text), std::move(fix));
}

void Findings::Warning(std::string text, std::string fix) {
  Add(Finding::Kind::kWarning, std::move(text), std::move(fix));
}

void Findings::Note(std::string text) { Add(Finding::Kind::kNote, std::move(text), {}); }

void Findings::Warning(std::string text, std::string fix, std::string_view kind,
                       bool matches_nobody) {
  OfAKind& seen = of_a_kind_[kind];
  if (++seen.count > kShownOfAKind) {
    seen.counted_match_nobody = seen.counted_match_nobody || matches_nobody;
    return;
  }
  list_.push_back(Finding{Finding::Kind::kWarning, WithoutKeyShapes(text),
                          WithoutKeyShapes(fix), matches_nobody});
  seen.last = list_.size() - 1;
}

bool Findings::HasError() const {
  return std::any_of(list_.begin(), list_.end(), [](const Finding& finding) {
    return finding.kind == Finding::Kind::kError;
  });
}

std::vector<Finding> Findings::Take() {
  std::vector<std::pair<std::size_t, Finding>> counts;
  for (const auto& [kind, seen] : of_a_kind_) {
    if (seen.count > kShownOfAKind) {
      counts.emplace_back(
          seen.last + 1,
          Finding{Finding::Kind::kWarning,
                  fmt::format("{} more {}, as above; they are not listed one by one.",
                              seen.count - kShownOfAKind, kind),
                  {}, seen.counted_match_nobody});
    }
  }
  std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    return a.first > b.first;
  });
  for (auto& [at, finding] : counts) {
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), std::move(finding));
  }
  of_a_kind_.clear();
  return std::move(list_);
}

void Findings::Add(Finding::Kind kind, std::string text, std::string fix) {
  list_.push_back(Finding{kind, WithoutKeyShapes(text), WithoutKeyShapes(fix)});
}

void PrintFindings(const std::string& path, const std::vector<Finding>& findings,
                   std::FILE* to) {
  for (const Finding& finding : findings) {
    const char* label = finding.kind == Finding::Kind::kError     ? "error"
                        : finding.kind == Finding::Kind::kWarning ? "warning"
                                                                  : "note";
    // A finding may quote the file: a setting's name holding an escape
    // sequence, say. Shown as the plugin shows outside text, it stays one
    // line of text; the path before it is shown whole.
    PrintLine(to, fmt::format("{}: {}: {}", path, label, ShownText(finding.text).Text()));
    if (!finding.fix.empty()) {
      PrintLine(to, fmt::format("{}: fix: {}", path, ShownText(finding.fix).Text()));
    }
  }
}

int ExitCode(const std::vector<Finding>& findings, bool strict) {
  for (const Finding& finding : findings) {
    if (finding.kind == Finding::Kind::kError ||
        (strict && finding.kind == Finding::Kind::kWarning)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace lendwatch::tool
