// A program's exit when what it printed on its standard output could not
// all be written (a full disk, a closed pipe): one line on the standard
// error and a non-zero exit, never a silent success.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace cli {

// Runs `command` and returns its exit code, or `failed` with a line when
// the standard output refused any of it.
template <typename Command>
int WithOutputWritten(std::string_view program, int failed, Command command) {
  int code = 0;
  try {
    code = command();
  } catch (const std::system_error& error) {  // fmt::print's own write failed
    fmt::print(stderr, "{}: cannot write its output: {}\n", program, error.what());
    return failed;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    fmt::print(stderr, "{}: cannot write its output: {}\n", program, std::strerror(errno));
    return failed;
  }
  return code;
}

}  // namespace cli
