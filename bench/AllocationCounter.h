// Counts the heap allocations of this program: the benchmark binaries
// replace the global operator new with one that counts each call, on the
// thread that makes it.
#pragma once

#include <cstdint>

namespace bench {

// Allocations through operator new on the calling thread since it started:
// what the game thread allocates, whatever other threads do meanwhile.
std::uint64_t HeapAllocations();

}  // namespace bench
