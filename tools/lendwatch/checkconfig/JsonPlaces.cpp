#include "tools/lendwatch/checkconfig/JsonPlaces.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace lendwatch::tool {

namespace {

// JSON's white space, and the byte-order mark the JSON library passes over
// at the start.
std::size_t SkipSpace(std::string_view text, std::size_t at) {
  if (at == 0 && text.starts_with("\xEF\xBB\xBF")) {
    at = 3;
  }
  while (at < text.size() && std::string_view(" \t\r\n").find(text[at]) != std::string_view::npos) {
    ++at;
  }
  return at;
}

// The end of the string that starts at `at`, after its closing quote.
std::size_t StringEnd(std::string_view text, std::size_t at) {
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\') {
      ++at;
    }
  }
  return std::min(at + 1, text.size());
}

// The end of the value that starts at `at`. Containers are walked by a
// count of their depth, not by recursion, as a file may nest deeply.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return at;
  }
  if (text[at] == '"') {
    return StringEnd(text, at);
  }
  if (text[at] == '[' || text[at] == '{') {
    std::size_t depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = StringEnd(text, at);
        continue;
      }
      depth += (c == '[' || c == '{') ? 1 : 0;
      depth -= (c == ']' || c == '}') ? 1 : 0;
      ++at;
      if (depth == 0) {
        break;
      }
    }
    return at;
  }
  const std::size_t end = text.find_first_of(",]} \t\r\n", at);
  return end == std::string_view::npos ? text.size() : end;
}

// After a value or a member: past the comma, when one follows.
std::size_t NextItem(std::string_view text, std::size_t at) {
  at = SkipSpace(text, at);
  return at < text.size() && text[at] == ',' ? at + 1 : at;
}

}  // namespace

std::vector<Member> TopLevelMembers(std::string_view text) {
  std::vector<Member> members;
  std::size_t at = SkipSpace(text, 0);
  if (at >= text.size() || text[at] != '{') {
    return members;
  }
  for (at = SkipSpace(text, at + 1); at < text.size() && text[at] == '"';
       at = SkipSpace(text, NextItem(text, at))) {
    Member member;
    member.name = {at, StringEnd(text, at)};
    member.name_read = nlohmann::json::parse(
        text.substr(member.name.begin, member.name.end - member.name.begin)).get<std::string>();
    at = SkipSpace(text, member.name.end);
    at = SkipSpace(text, at + 1);  // past the colon
    member.value = {at, ValueEnd(text, at)};
    at = member.value.end;
    members.push_back(std::move(member));
  }
  return members;
}

const Member* LastNamed(const std::vector<Member>& members, std::string_view name) {
  const auto found = std::find_if(members.rbegin(), members.rend(),
                                  [name](const Member& member) { return member.name_read == name; });
  return found == members.rend() ? nullptr : &*found;
}

std::vector<Span> ArrayEntries(std::string_view text, Span array) {
  std::vector<Span> entries;
  if (array.begin >= text.size() || text[array.begin] != '[') {
    return entries;
  }
  for (std::size_t at = SkipSpace(text, array.begin + 1); at < array.end && text[at] != ']';
       at = SkipSpace(text, NextItem(text, at))) {
    entries.push_back({at, ValueEnd(text, at)});
    at = entries.back().end;
  }
  return entries;
}

}  // namespace lendwatch::tool
