// A text from the command line as the tool's lines echo it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lendwatch::tool {

// The most bytes of an argument echoed before it is cut.
inline constexpr std::size_t kLongestShownArgument = 80;

// Whether `text` holds a run of exactly 32 characters of 0-9 and A-F, in
// either letter case, with no such character on either side: the shape of
// a Steam Web API key, as plugin/WithoutKeyText.h finds it.
bool HoldsKeyShapedText(std::string_view text);

// `text` in double quotes, escaped by the rule every line of the tool
// follows (ShownText), and cut after kLongestShownArgument bytes with its
// length said; or, when it holds a text shaped like a Steam Web API key,
// "a text shaped like a Steam Web API key" in its place, so that a key
// typed where it does not belong is never printed.
std::string ShownArgument(std::string_view text);

}  // namespace lendwatch::tool
