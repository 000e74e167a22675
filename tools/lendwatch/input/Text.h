// What the tool asks of a text: where a place in it stands, what counts as
// white space, and a comparison in any letter case.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace lendwatch::tool {

// The characters taken for white space around a value.
inline constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// Line and column of the character before `offset`, counted as the JSON
// library counts them in its parse errors: lines from 1, columns from 1
// within the line.
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset);

// The line, from 1, that the character at `offset` stands on (the last
// line for an offset past the end).
std::size_t LineOf(std::string_view text, std::size_t offset);

// Whether `a` and `b` are the same letters in any letter case (ASCII).
bool SameLetters(std::string_view a, std::string_view b);

}  // namespace lendwatch::tool
