/*
 * Repeats a step inside one unmangled, never inlined function that callgrind can select.
 */
#include "bench/MeasuredCalls.h"

extern "C" [[gnu::noinline]] void MeasuredCalls(void (*step)(), std::uint64_t calls) {
  for (std::uint64_t i = 0; i < calls; ++i) {
    step();
  }
}
