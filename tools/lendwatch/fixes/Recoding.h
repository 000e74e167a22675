// A config file's text written anew as UTF-8, with no character changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lendwatch::tool {

// The encoding a Recode fix names for a file saved as UTF-16.
inline constexpr std::string_view kUtf16 = "UTF-16";

// `bytes`, UTF-16 with or without its byte-order mark (the order then taken
// from where a JSON text's first zero byte stands), as UTF-8 without a
// byte-order mark. None when they are not UTF-16 throughout: an odd count
// of bytes, or a lone surrogate.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes);

// `bytes` in `encoding`, one a Recode fix names, as UTF-8; none when they
// cannot be read in it.
std::optional<std::string> AsUtf8(std::string_view bytes, std::string_view encoding);

}  // namespace lendwatch::tool
