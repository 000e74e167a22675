// What check-config finds in a config.json, and the list it is gathered in,
// capped so that a file of thousands of faults stays readable.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lendwatch::tool {

struct Finding {
  enum class Kind { kError, kWarning, kNote };
  Finding(Kind kind, std::string text, std::string fix, bool matches_nobody = false)
      : kind(kind), text(std::move(text)), fix(std::move(fix)), matches_nobody(matches_nobody) {}
  Kind kind;
  std::string text;
  std::string fix;  // what to write instead; empty for a note
  // A whitelist entry that can match no player: the player it was meant
  // for is screened, and kicked when playing a lent copy.
  bool matches_nobody;
};

// The findings about a config file as they are made, in order, each text
// shaped like a Steam Web API key in them written as what it is
// (plugin/WithoutKeyText.h): they quote the file.
class Findings {
 public:
  // How many warnings of one kind are listed; one line after them counts
  // the others.
  static constexpr std::size_t kShownOfAKind = 5;

  void Error(std::string text, std::string fix);
  void Warning(std::string text, std::string fix);
  void Note(std::string text);
  // A warning of `kind`: listed if it is among the first kShownOfAKind of
  // its kind, else counted in the one line after them. `matches_nobody`
  // marks a whitelist entry that can match no player; the counting line
  // carries the mark when any entry it counts has it.
  void Warning(std::string text, std::string fix, std::string_view kind,
               bool matches_nobody = false);
  bool HasError() const;
  // The findings, each count of those not listed after the last listed of
  // its kind.
  std::vector<Finding> Take();

 private:
  struct OfAKind {
    std::size_t count = 0;
    std::size_t last = 0;  // where the last listed one stands
    bool counted_match_nobody = false;
  };

  void Add(Finding::Kind kind, std::string text, std::string fix);
  std::vector<Finding> list_;
  std::map<std::string_view, OfAKind> of_a_kind_;
};

// Prints each finding as "FILE: error: ...", "FILE: warning: ..." or
// "FILE: note: ...", each fix on a line "FILE: fix: ..." after it.
void PrintFindings(const std::string& path, const std::vector<Finding>& findings,
                   std::FILE* to);

// 1 when there is an error, or a warning and `strict`; else 0.
int ExitCode(const std::vector<Finding>& findings, bool strict);

}  // namespace lendwatch::tool
