// Counts the heap allocations of this program: the benchmark binary replaces
// the global operator new with one that counts each call.
#pragma once

#include <cstdint>

namespace bench {

// Allocations through operator new since the program started.
std::uint64_t HeapAllocations();

}  // namespace bench
