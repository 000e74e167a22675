// Where the parts of a JSON text stand, which the JSON library does not
// say: the byte ranges of the top-level object's names and values and of a
// container's entries, so that a fix can name and edit them in the file's
// own text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lendwatch::tool {

// The bytes [begin, end) of a text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A member of an object: its name as the file writes it (quotes included)
// and as it reads, and its value.
struct Member {
  Span name;
  std::string name_read;
  Span value;
};

// The members of the top level of `text`, a JSON text the plugin's reading
// took, in the file's order; none when the top level is no object.
std::vector<Member> TopLevelMembers(std::string_view text);

// The last of `members` named `name`: the one the plugin reads. Null when
// there is none.
const Member* LastNamed(const std::vector<Member>& members, std::string_view name);

// The entries of the array at `array` in `text`; none when it is no array.
std::vector<Span> ArrayEntries(std::string_view text, Span array);

}  // namespace lendwatch::tool
