// A config file's encoding: the plugin reads UTF-8 only, and its JSON
// reading takes a zero byte (NUL) outside a string for the end of the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// The fix for a zero byte, which no editor shows as such.
inline constexpr std::string_view kDeleteNul =
    "delete it (an editor shows it as a blank, a box or nothing at all; one that shows "
    "the file's bytes finds it as 00)";

// UTF-16 starts with its byte-order mark, or, without one, has a zero byte
// in the first character of a JSON text.
bool IsUtf16(std::string_view bytes);

// The error of a file saved as UTF-16.
void SavedAsUtf16(Findings& findings);

// Whether the reading of `bytes` stopped with `error` at a zero byte or at
// a byte that is not UTF-8 before the place it names; the error saying so
// when it did.
bool StoppedByEncoding(std::string_view bytes, const nlohmann::json::parse_error& error,
                       Findings& findings);

// Where the first zero byte stands, when there is one: whatever follows it
// outside a string is never read.
std::optional<std::size_t> FirstNul(std::string_view bytes);

}  // namespace lendwatch::tool
