#include "bench/GameThreadLimits.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace bench {

namespace {

// The ALLOCATIONS of each PATH of the table.
std::map<std::string, double, std::less<>> ReadAllocationLimits() {
  std::ifstream table(LENDWATCH_GAME_THREAD_LIMITS);
  if (!table) {
    throw std::runtime_error(
        fmt::format("{} cannot be read", LENDWATCH_GAME_THREAD_LIMITS));
  }
  std::map<std::string, double, std::less<>> limits;
  for (std::string line; std::getline(table, line);) {
    std::istringstream row(line);
    std::string driver, path, calls, instructions;
    double allocations = 0;
    if (!line.starts_with("#") && row >> driver >> path >> calls >> instructions >> allocations) {
      limits[path] = allocations;
    }
  }
  return limits;
}

}  // namespace

double AllocationLimit(std::string_view path) {
  static const std::map<std::string, double, std::less<>> limits = ReadAllocationLimits();
  const auto limit = limits.find(path);
  if (limit == limits.end()) {
    throw std::runtime_error(
        fmt::format("{} holds no path {}", LENDWATCH_GAME_THREAD_LIMITS, path));
  }
  return limit->second;
}

}  // namespace bench
