// The exit code the programs with subcommands share.
#pragma once

namespace cli {

// Arguments, or a file or folder they name, that the program cannot use.
inline constexpr int kBadInput = 2;

}  // namespace cli
