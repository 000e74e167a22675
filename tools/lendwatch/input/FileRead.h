// What the admin tool reads of a file it is pointed at: only a regular
// file, and only up to a limit sized from what the file it stands for can
// hold, so that a named pipe, a device or a huge file neither stalls the
// tool nor takes the machine's memory.
#pragma once

#include <cstdint>
#include <ios>
#include <optional>
#include <string>
#include <string_view>

#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

// Why the file at `path`, which is there, is not read, or none:
// "is a named pipe, not a DLL", "is 2147483648 bytes, more than a DLL holds
// (at most 16 MiB are read)", with `what` ("a DLL") the thing it stands for.
Problem UnreadableFile(const std::string& path, std::uintmax_t limit,
                           std::string_view what);

// At most `limit` bytes of the file at `path`, opened in `mode`; null when
// it cannot be opened or read, or is no regular file. Both open without
// waiting and judge what they opened, not what the path was a moment before.
std::optional<std::string> ReadFile(const std::string& path, std::size_t limit,
                                    std::ios::openmode mode);

}  // namespace lendwatch::tool
