// lendwatch-sim check-config: what the plugin will make of a config.json.
#pragma once

#include <string>
#include <vector>

struct Finding {
  enum class Kind { kError, kWarning, kNote };
  Kind kind;
  std::string text;
};

// Reads `path` with the plugin's own reading and lookup code and returns
// the findings, errors first where one stops the reading.
std::vector<Finding> CheckConfig(const std::string& path);

// Prints each finding as "error: ...", "warning: ..." or "note: ..." and
// returns the exit code: 1 when there is an error, else 0.
int PrintFindings(const std::vector<Finding>& findings);
