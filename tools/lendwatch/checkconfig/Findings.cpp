#include "tools/lendwatch/checkconfig/Findings.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Lines.h"

namespace lendwatch::tool {

void Findings::Add(const FindingRow& row, std::string text, Fix fix) {
  if (Advice* advice = std::get_if<Advice>(&fix)) {
    advice->text = WithoutKeyShapes(advice->text);
  }
  list_.push_back(Finding{&row, WithoutKeyShapes(text), std::move(fix)});
}

void Findings::Note(std::string text) {
  list_.push_back(Finding{&finding::kNote, WithoutKeyShapes(text), std::nullopt});
}

void Findings::Add(const FindingRow& row, std::string text, Fix fix, std::string_view kind) {
  OfAKind& seen = of_a_kind_[kind];
  if (++seen.count > kShownOfAKind) {
    if (seen.heaviest_counted == nullptr || row.severity < seen.heaviest_counted->severity) {
      seen.heaviest_counted = &row;
    }
    return;
  }
  Add(row, std::move(text), std::move(fix));
  seen.last = list_.size() - 1;
}

bool Findings::HasError() const {
  return std::any_of(list_.begin(), list_.end(), [](const Finding& finding) {
    return finding.severity() == Severity::kError;
  });
}

std::vector<Finding> Findings::Take() {
  std::vector<std::pair<std::size_t, Finding>> counts;
  for (const auto& [kind, seen] : of_a_kind_) {
    if (seen.count > kShownOfAKind) {
      counts.emplace_back(
          seen.last + 1,
          Finding{seen.heaviest_counted,
                  fmt::format("{} more {}, as above; they are not listed one by one.",
                              seen.count - kShownOfAKind, kind),
                  std::nullopt});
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

std::string_view Label(Severity severity) {
  return severity == Severity::kError     ? "error"
         : severity == Severity::kWarning ? "warning"
                                          : "note";
}

void PrintFindings(const std::string& path, const std::vector<Finding>& findings,
                   std::FILE* to) {
  for (const Finding& finding : findings) {
    // A finding may quote the file: a setting's name holding an escape
    // sequence, say. Shown as the plugin shows outside text, it stays one
    // line of text. The paths in a line are shown whole; a fix quotes the
    // file's text as Quoted cuts it.
    PrintLine(to, fmt::format("{}: {}: {}", path, Label(finding.severity()),
                              ShownText(finding.text).Text()));
    if (finding.fix) {
      PrintLine(to, fmt::format("{}: fix: {}", path, Rendered(*finding.fix)));
    }
  }
}

int ExitCode(const std::vector<Finding>& findings, bool strict) {
  for (const Finding& finding : findings) {
    if (finding.severity() == Severity::kError ||
        (strict && finding.severity() == Severity::kWarning)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace lendwatch::tool
