// What a line may show of a text that could be a Steam Web API key. Beside
// WithoutFileText, which keeps the file's text out of the JSON library's
// errors, this keeps the key out of everything else the admin tool shows:
// a key pasted where it does not belong (the whitelist, a setting's name,
// the kick message, the command line) is shown by what it is, never by its
// characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lendwatch {

// What a line shows in place of such a text.
inline constexpr std::string_view kKeyShaped = "a text shaped like a Steam Web API key";
inline constexpr std::size_t kKeySize = 32;

// Where `text` holds a run of exactly kKeySize characters of 0-9 and A-F,
// in either letter case, with no such character on either side: the
// offset of each run, in order.
std::vector<std::size_t> KeyShapedRuns(std::string_view text);

// `text` with each key-shaped run written "<a text shaped like a Steam Web
// API key>": for a text of the file or the command line.
std::string WithoutKeyShapes(std::string_view text);

// `text` with each place that holds `key`, in any letter case, written as
// WithoutKeyShapes writes a run: for a path, whose folders may be named by
// a long hexadecimal hash, where only the key itself is hidden. `text`
// unchanged when `key` is not kKeySize characters long.
std::string WithoutKey(std::string_view text, std::string_view key);

}  // namespace lendwatch
