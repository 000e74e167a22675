// Curly quotes, which a word processor or a chat program writes in place of
// straight ones, in a config file that does not parse.
#pragma once

#include <string_view>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// Curly quotes around names or values, which JSON does not take: the
// cause of a parse error when the file reads once they are straight. Named
// by their place and kind only, as one may stand beside the key's text.
// Whether they were the cause, with the error saying so.
bool CurlyQuotes(std::string_view bytes, Findings& findings);

}  // namespace lendwatch::tool
