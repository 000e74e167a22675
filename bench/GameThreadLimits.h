// The limits of bench/game-thread-limits.txt, the one table of what a call
// of each game-thread path may cost, as the benchmark program reads them.
#pragma once

#include <string_view>

namespace bench {

// The most heap allocations a call of `path` (a PATH of the table) may
// make. Raises std::runtime_error when the table cannot be read or holds no
// such path.
double AllocationLimit(std::string_view path);

}  // namespace bench
