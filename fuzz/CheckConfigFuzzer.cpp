// Fuzzes check-config over a config.json made of the input, and ask's
// reading of the same file: whatever the file holds, each prints a bounded
// number of lines, each one line of well-formed UTF-8 without a control or
// reordering character, of bounded length. libFuzzer's -timeout and
// -rss_limit_mb bound each input's time and memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/ToolOutput.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"

using lendwatch::tool::AskConfig;
using lendwatch::tool::CheckConfig;
using lendwatch::tool::PathProblem;
using lendwatch::tool::PrintFindings;
using lendwatch::tool::ReadAskConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = fuzz::ToolFolder("lendwatch-check-config-fuzz");
  const std::string path = (folder / "config.json").string();
  fuzz::WriteFile(path, data, size);
  fuzz::Require(!PathProblem(path), "a file of the fuzzer's size refused");

  const std::vector<std::string> checked = fuzz::PrintedLines(folder / "printed", [&] {
    PrintFindings(path, CheckConfig(path), stdout);
  });
  fuzz::Require(!checked.empty() && checked.size() <= fuzz::kMostToolLines,
                "no finding, or more lines than a few of each kind");
  fuzz::RequireOneLineOfText(checked, fuzz::kLongestToolLine);

  const std::vector<std::string> asked = fuzz::PrintedLines(folder / "printed", [&] {
    AskConfig config;
    PrintFindings(path, ReadAskConfig(path, config), stdout);
  });
  fuzz::Require(asked.size() <= fuzz::kMostToolLines, "more lines than ask's reading can give");
  fuzz::RequireOneLineOfText(asked, fuzz::kLongestToolLine);
  return 0;
}
