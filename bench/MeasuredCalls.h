// The one stretch of a driver program that scripts/callgrind.sh counts: it
// names MeasuredCalls in valgrind's --toggle-collect, so set-up, warm-up and
// tear-down around the call are left out.
#pragma once

#include <cstdint>

// Calls `step` `calls` times. Unmangled and never inlined, so that callgrind
// finds it by that name.
extern "C" [[gnu::noinline]] void MeasuredCalls(void (*step)(), std::uint64_t calls);
