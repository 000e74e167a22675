// doctor's checklist: one line a check, "PATH: ok: ...", "PATH: error: ..."
// followed by "PATH: fix: ...", or "PATH: note: ...", as check-config writes
// its findings, and a last line with the verdict.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// Prints the lines as they come and counts what stops the plugin.
class Checklist {
 public:
  void Ok(const std::string& path, const std::string& text);
  void Note(const std::string& path, const std::string& text);
  void Error(const std::string& path, const std::string& text, const std::string& fix);
  // check-config's findings; a whitelist entry that can match no player is
  // an error here, since the player it names is screened all the same.
  void Findings(const std::string& path, std::vector<Finding> findings);
  // A problem another command has printed already.
  void Problem();
  std::size_t problems() const;

  // The last line.
  void Verdict() const;

 private:
  std::size_t problems_ = 0;
  std::size_t whitelist_problems_ = 0;
};

// "a, b, c and 4 more": the first few names, readable.
std::string FirstNames(const std::vector<std::string>& names);

}  // namespace lendwatch::tool
