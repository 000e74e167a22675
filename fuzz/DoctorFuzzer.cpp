// Fuzzes doctor over a server folder made of the input: two three-byte
// lengths (little-endian) cut the rest into version.dll, Lendwatch.dll and
// config.json, each cut short where the input ends. doctor reads the DLLs,
// makes the names it shows readable, and judges config.json; whatever the
// files hold, it prints a bounded number of lines, each one line of
// well-formed UTF-8 without a control or reordering character, of bounded
// length. libFuzzer's -timeout and -rss_limit_mb bound each input's time and
// memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/ToolOutput.h"
#include "tools/lendwatch/doctor/Doctor.h"

using lendwatch::tool::Doctor;
using lendwatch::tool::DoctorOptions;

namespace {

std::size_t Length(const std::uint8_t* at) {
  return at[0] | (std::size_t{at[1]} << 8) | (std::size_t{at[2]} << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  static const std::filesystem::path folder = fuzz::ToolFolder("lendwatch-doctor-fuzz");
  const std::uint8_t* rest = data + 6;
  std::size_t left = size - 6;
  const std::size_t host = std::min(Length(data), left);
  fuzz::WriteFile(folder / "server/version.dll", rest, host);
  rest += host;
  left -= host;
  const std::size_t plugin = std::min(Length(data + 3), left);
  fuzz::WriteFile(folder / "server/ArkApi/Plugins/Lendwatch/Lendwatch.dll", rest, plugin);
  fuzz::WriteFile(folder / "server/ArkApi/Plugins/Lendwatch/config.json", rest + plugin,
                  left - plugin);

  const std::vector<std::string> lines = fuzz::PrintedLines(folder / "printed", [] {
    Doctor(DoctorOptions{(folder / "server").string(), {}, {}});
  });
  fuzz::Require(!lines.empty() && lines.size() <= fuzz::kMostToolLines,
                "no verdict, or more lines than doctor's checks can give");
  fuzz::RequireOneLineOfText(lines, fuzz::kLongestToolLine);
  return 0;
}
