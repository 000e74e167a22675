// What a tool with subcommands says when its first word is none of them.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace cli {

// "the commands are: ..., and `<app> --help` says how to use them".
std::string CommandList(const CLI::App& app);

// After a failed parse: names the first word when it is neither an option
// nor one of `app`'s commands, or says that a command is needed when there
// is no word at all, and lists the commands; otherwise an empty text, and
// the parser's own message stands.
std::string UnknownCommand(CLI::App& app, int argc, char** argv);

}  // namespace cli
