// What the command-line parser makes of arguments that the admin typed as
// meant, repaired or explained: brackets it takes off, and a path with
// spaces given without quotes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace lendwatch::tool {

// A path with spaces given without quotes arrives as several words: the
// first is taken for `command`'s file or folder, `first`, and the others
// are not expected. Says how to write it, or none when the words are
// something else.
std::optional<std::string> UnquotedPath(const CLI::App& command, const std::string& first);

// CLI11 reads an argument in brackets as a list and takes the brackets
// off, so "[U:1:X]" arrives as "U:1:X"; each such ID is given back the
// brackets it was typed with, so that ask shows it as typed.
void RestoreBrackets(int argc, char** argv, std::vector<std::string>& steam_ids);

}  // namespace lendwatch::tool
