// doctor's checklist: one line a check, "PATH: ok: ...", "PATH: error: ..."
// followed by "PATH: fix: ...", or "PATH: note: ...", as check-config writes
// its findings, and a last line with the verdict.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// Prints the lines as they come, counts the problems, and keeps the
// heaviest effect of those found, which the verdict says.
class Checklist {
 public:
  void Ok(const std::string& path, const std::string& text);
  void Note(const std::string& path, const std::string& text);
  // A problem of the folder that stops the plugin's load.
  void Error(const std::string& path, const std::string& text, Fix fix);
  // Findings of the table's rows, check-config's among them: each weighs
  // as its row says, in both commands.
  void Findings(const std::string& path, const std::vector<Finding>& findings);
  // Findings printed already, by --fix, counted as Findings counts them.
  void Counted(const std::vector<Finding>& findings);
  // config.json was changed by --fix: the last line says when the plugin
  // reads it.
  void ConfigChanged();
  std::size_t problems() const;

  // The last line: what follows from the problems found until they are
  // fixed.
  void Verdict() const;

 private:
  void Problem(Effect effect);

  std::size_t problems_ = 0;
  Effect effect_ = Effect::kNone;
  bool config_changed_ = false;
};

// "a, b, c and 4 more": the first few names, readable.
std::string FirstNames(const std::vector<std::string>& names);

}  // namespace lendwatch::tool
