#include "tools/lendwatch/commandline/ArgumentRepairs.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace lendwatch::tool {

std::optional<std::string> UnquotedPath(const CLI::App& command, const std::string& first) {
  const std::vector<std::string> others = command.remaining();
  const bool words = !first.empty() && !others.empty() &&
                     std::none_of(others.begin(), others.end(), [](const std::string& other) {
                       return other.starts_with('-');
                     });
  if (!words) {
    return std::nullopt;
  }
  return fmt::format("; a path with spaces needs quotes: \"{} {}\"", first,
                     fmt::join(others, " "));
}

void RestoreBrackets(int argc, char** argv, std::vector<std::string>& steam_ids) {
  const std::vector<std::string> typed(argv, argv + argc);
  for (std::string& id : steam_ids) {
    const std::string bracketed = "[" + id + "]";
    if (std::find(typed.begin(), typed.end(), bracketed) != typed.end()) {
      id = bracketed;
    }
  }
}

}  // namespace lendwatch::tool
