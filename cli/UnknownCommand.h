// What a tool with subcommands says when its first word is none of them.
// Written in this header alone: the two programs that call it compile the
// command-line library already, and a source of its own compiled that
// library's code a third time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace cli {

// "the commands are: ..., and `<app> --help` says how to use them".
inline std::string CommandList(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) {
    names.push_back(command->get_name());
  }
  return fmt::format("the commands are: {}; {} --help says how to use them",
                     fmt::join(names, ", "), app.get_name());
}

// After a failed parse: names the first word when it is neither an option
// nor one of `app`'s commands, or says that a command is needed when there
// is no word at all, and lists the commands; otherwise none, and the
// parser's own message stands.
inline std::optional<std::string> UnknownCommand(CLI::App& app, int argc, char** argv) {
  if (!app.get_subcommands().empty() || (argc >= 2 && argv[1][0] == '-')) {
    return std::nullopt;
  }
  if (argc < 2) {
    return "a command is needed; " + CommandList(app);
  }
  return fmt::format("unknown command \"{}\"; {}", argv[1], CommandList(app));
}

}  // namespace cli
