#include "tools/lendwatch/input/FileRead.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"

namespace lendwatch::tool {

namespace {

// What a file that is not a regular one is, as a sentence names it.
std::string_view KindOfNonFile(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::fifo:
      return "a named pipe";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "a device";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return "something other than a file";
  }
}

}  // namespace

Problem UnreadableFile(const std::string& path, std::uintmax_t limit,
                           std::string_view what) {
  std::error_code error;
  const std::filesystem::path name = ToFileSystemPath(path);
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (error) {
    return {};  // what cannot be looked at cannot be opened either, and says so there
  }
  if (status.type() != std::filesystem::file_type::regular) {
    return fmt::format("is {}, not {}", KindOfNonFile(status.type()), what);
  }
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  if (!error && size > limit) {
    return fmt::format("is {} bytes, more than {} holds (at most {} MiB are read)", size, what,
                       limit >> 20);
  }
  return {};
}

std::optional<std::string> ReadFile(const std::string& path, std::size_t limit,
                                    std::ios::openmode mode) {
  std::ifstream file(ToFileSystemPath(path), mode);
  if (!file.is_open()) {
    return std::nullopt;
  }
  // Read in pieces, so that memory grows with what the file holds, not
  // with the limit.
  std::string bytes;
  std::string piece(std::size_t{1} << 16, '\0');
  while (file && bytes.size() < limit) {
    file.read(piece.data(),
              static_cast<std::streamsize>(std::min(piece.size(), limit - bytes.size())));
    bytes.append(piece.data(), static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace lendwatch::tool
