/*
 * Gives the text shown after a failed parse: UnknownCommand returns early for what the parser
 * explains itself, and otherwise ends its message with CommandList.
 */
#include "cli/UnknownCommand.h"

#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace cli {

std::string CommandList(const CLI::App& app) {
  std::vector<std::string> names;
  // The empty filter selects every subcommand, while get_subcommands() without arguments gives
  // only those that were parsed.
  for (const CLI::App* command : app.get_subcommands({})) {
    names.push_back(command->get_name());
  }
  return fmt::format("the commands are: {}; {} --help says how to use them",
                     fmt::join(names, ", "), app.get_name());
}

std::string UnknownCommand(CLI::App& app, int argc, char** argv) {
  if (!app.get_subcommands().empty() || (argc >= 2 && argv[1][0] == '-')) {
    return {};
  }
  if (argc < 2) {
    return "a command is needed; " + CommandList(app);
  }
  return fmt::format("unknown command \"{}\"; {}", argv[1], CommandList(app));
}

}  // namespace cli
