// What check-config finds in a config.json, and the list it is gathered in,
// capped so that a file of thousands of faults stays readable.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lendwatch/checkconfig/FindingTable.h"
#include "tools/lendwatch/fixes/Fix.h"

namespace lendwatch::tool {

struct Finding {
  const FindingRow* row;  // its row of the table, which gives its severity
  std::string text;
  std::optional<Fix> fix;  // what mends the fault; none for a note
  Severity severity() const { return row->severity; }
};

// The findings as they are made, in order, on one file whose text is
// `text` and whose full path is `file`: the place a fix names and edits.
// Each text shaped like a Steam Web API key in a finding's text is written
// as what it is (plugin/WithoutKeyText.h), since the text quotes the file.
class Findings {
 public:
  // How many findings of one kind are listed; one line after them counts
  // the others.
  static constexpr std::size_t kShownOfAKind = 5;

  Findings(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}

  const std::string& file() const { return file_; }
  std::string_view text() const { return text_; }

  void Add(const FindingRow& row, std::string text, Fix fix);
  void Note(std::string text);
  // A finding of `kind`, words that name many of them ("whitelist entries
  // are strings"): listed if it is among the first kShownOfAKind of its
  // kind, else counted in the one line after them, which weighs as the
  // heaviest it counts.
  void Add(const FindingRow& row, std::string text, Fix fix, std::string_view kind);
  bool HasError() const;
  // The findings, each count of those not listed after the last listed of
  // its kind.
  std::vector<Finding> Take();

 private:
  struct OfAKind {
    std::size_t count = 0;
    std::size_t last = 0;  // where the last listed one stands
    const FindingRow* heaviest_counted = nullptr;
  };

  std::string file_;
  std::string_view text_;
  std::vector<Finding> list_;
  std::map<std::string_view, OfAKind> of_a_kind_;
};

// "error", "warning" or "note".
std::string_view Label(Severity severity);

// Prints each finding as "FILE: error: ...", "FILE: warning: ..." or
// "FILE: note: ...", each fix on a line "FILE: fix: ..." after it, in the
// fixed form of Rendered.
void PrintFindings(const std::string& path, const std::vector<Finding>& findings,
                   std::FILE* to);

// 1 when there is an error, or a warning and `strict`; else 0.
int ExitCode(const std::vector<Finding>& findings, bool strict);

}  // namespace lendwatch::tool
