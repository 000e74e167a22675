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

// The name a Recode fix gives the system's ANSI code page, "Windows-1252"
// say: the page Notepad saves "ANSI" files in. On Windows only; elsewhere
// no code page is the system's, and none is guessed.
std::optional<std::string> SystemCodePage();

// `bytes` in the system's ANSI code page as UTF-8. None when a byte or a
// sequence of them is not defined there, and when the page is UTF-8 itself
// (the bytes are then no text of it). A single-byte page reads its
// undefined bytes as the C1 controls, which no config.json means: one of
// those counts as undefined too. None also for a file saved partly as
// UTF-8, whose UTF-8 characters the code page would read as others. Always
// none but on Windows.
std::optional<std::string> AnsiAsUtf8(std::string_view bytes);

// `bytes` in `encoding`, one a Recode fix names, as UTF-8; none when they
// cannot be read in it.
std::optional<std::string> AsUtf8(std::string_view bytes, std::string_view encoding);

}  // namespace lendwatch::tool
