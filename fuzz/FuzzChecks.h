// Checks the fuzz targets make after every input. A failed check aborts, so
// that libFuzzer keeps the input that caused it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <utf8.h>

#include "FakeHost.h"

namespace fuzz {

inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "Fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Every block the plugin took from the game allocator was given back once.
inline void RequireBalancedGameMemory(fake::Host& host) {
  Require(host.live_blocks.empty(), "game memory left allocated");
  Require(host.bad_frees == 0, "game memory freed that was not allocated");
  Require(host.malloc_sizes.size() == static_cast<std::size_t>(host.frees),
          "FMemory.Malloc and FMemory.Free calls differ in number");
}

// Whether a terminal or a log viewer would act on `c` rather than show it:
// a control character, a line or paragraph separator, or a character that
// reorders the rest of the line under Unicode's bidirectional algorithm.
inline bool ActsOnTheLine(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Each line is one line of well-formed UTF-8 that neither splits, colours
// nor reorders the log, and holds at most `longest` bytes.
inline void RequireOneLineOfText(const std::vector<std::string>& lines, std::size_t longest) {
  for (const std::string& line : lines) {
    Require(utf8::is_valid(line.begin(), line.end()), "a line that is not well-formed UTF-8");
    for (auto at = line.begin(); at != line.end();) {
      Require(!ActsOnTheLine(utf8::unchecked::next(at)),
              "a control or reordering character in a line");
    }
    Require(line.size() <= longest, "a line beyond the bound");
  }
}

}  // namespace fuzz
