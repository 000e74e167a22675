// The one way every line of the tool shows what comes from outside it (the
// file, a folder's or a file's name, the command line, the environment):
// escaped as the plugin's log lines escape it (plugin/ShownText.h), so that
// a line stays one line of text, and never showing the server's key.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lendwatch::tool {

// Hides the key-shaped texts of `key`, the value of a config.json's
// "APIKey", from every line printed from now on, wherever they stand: a
// path, which is never cut and whose other hexadecimal names are shown,
// holds it when a folder is named by it.
void HideKey(std::string_view key);

// Whether `text` is a key that HideKey was given.
bool IsHiddenKey(std::string_view text);

// Prints `line` and a line end: each hidden key written as what it is, and
// every character escaped as the plugin's log lines escape it; never cut,
// since a path in it names what to act on. A text of the file or an
// argument is cut before it is put in a line (ShownText, ShownArgument).
void PrintLine(std::FILE* to, std::string_view line);

}  // namespace lendwatch::tool
