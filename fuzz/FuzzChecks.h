// Checks the fuzz targets make after every input. A failed check aborts, so
// that libFuzzer keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "hosts/recording/RecordingHost.h"

namespace fuzz {

inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "Fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Every block the plugin took from the game allocator was given back once.
inline void RequireBalancedGameMemory(recording_host::Host& host) {
  Require(host.live_blocks.empty(), "game memory left allocated");
  Require(host.bad_frees == 0, "game memory freed that was not allocated");
  Require(host.malloc_sizes.size() == static_cast<std::size_t>(host.frees),
          "FMemory.Malloc and FMemory.Free calls differ in number");
}

}  // namespace fuzz
