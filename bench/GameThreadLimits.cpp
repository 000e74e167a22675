#include "bench/GameThreadLimits.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace bench {

double AllocationLimit(std::string_view path) {
  std::ifstream table(LENDWATCH_GAME_THREAD_LIMITS);
  if (!table) {
    throw std::runtime_error(
        fmt::format("{} cannot be read", LENDWATCH_GAME_THREAD_LIMITS));
  }
  for (std::string line; std::getline(table, line);) {
    std::istringstream row(line);
    std::string driver, row_path, calls, instructions;
    double allocations = 0;
    if (line.starts_with("#") || !(row >> driver >> row_path >> calls >> instructions >> allocations)) {
      continue;
    }
    if (row_path == path) {
      return allocations;
    }
  }
  throw std::runtime_error(
      fmt::format("{} holds no path {}", LENDWATCH_GAME_THREAD_LIMITS, path));
}

}  // namespace bench
