#include "tools/pe/ReadableName.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pe {

namespace {

// One <source-name> of a mangled name, "<length><identifier>", taken off
// the front of `rest`; null when `rest` does not start with one.
std::optional<std::string_view> SourceName(std::string_view& rest) {
  std::size_t length = 0;
  const char* end = rest.data() + rest.size();
  const auto [after, error] = std::from_chars(rest.data(), end, length);
  if (error != std::errc() || length == 0 || length > static_cast<std::size_t>(end - after)) {
    return std::nullopt;
  }
  const std::string_view name(after, length);
  rest.remove_prefix(static_cast<std::size_t>(after - rest.data()) + length);
  return name;
}

// One name of a scope or a function, with its ABI tags
// ("GetCurrentDir[abi:cxx11]"), taken off the front of `rest`.
std::optional<std::string> TaggedName(std::string_view& rest) {
  const std::optional<std::string_view> name = SourceName(rest);
  if (!name) {
    return std::nullopt;
  }
  std::string shown(*name);
  while (rest.starts_with('B')) {
    rest.remove_prefix(1);
    const std::optional<std::string_view> tag = SourceName(rest);
    if (!tag) {
      return std::nullopt;
    }
    shown += fmt::format("[abi:{}]", *tag);
  }
  return shown;
}

}  // namespace

std::string ReadableName(const std::string& name) {
  std::string_view rest = name;
  if (!rest.starts_with("_Z")) {
    return name;
  }
  rest.remove_prefix(2);
  if (!rest.starts_with('N')) {
    const std::optional<std::string> alone = TaggedName(rest);
    return alone && !rest.starts_with('I') ? *alone : name;
  }
  rest.remove_prefix(1);
  while (!rest.empty() && std::string_view("rVKRO").find(rest.front()) != std::string_view::npos) {
    rest.remove_prefix(1);  // the qualifiers of a member function
  }
  std::vector<std::string> scopes;
  while (!rest.starts_with('E')) {
    const std::optional<std::string> scope = TaggedName(rest);
    if (!scope) {
      return name;
    }
    scopes.push_back(*scope);
  }
  return scopes.empty() ? name : fmt::format("{}", fmt::join(scopes, "::"));
}

}  // namespace pe
