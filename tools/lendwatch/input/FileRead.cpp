#include "tools/lendwatch/input/FileRead.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "config/OpenedFile.h"

namespace lendwatch::tool {

Problem UnreadableFile(const std::string& path, std::uintmax_t limit,
                           std::string_view what) {
  const OpenedFile file(ToFileSystemPath(path), std::ios::binary);
  if (!file.is_open()) {
    return {};  // what cannot be opened says so where it is read
  }
  if (file.kind() != FileKind::kFile) {
    return fmt::format("is {}, not {}", KindName(file.kind()), what);
  }
  if (file.size() > limit) {
    return fmt::format("is {} bytes, more than {} holds (at most {} MiB are read)", file.size(),
                       what, limit >> 20);
  }
  return {};
}

std::optional<std::string> ReadFile(const std::string& path, std::size_t limit,
                                    std::ios::openmode mode) {
  OpenedFile file(ToFileSystemPath(path), mode);
  if (!file.is_open() || file.kind() != FileKind::kFile) {
    return std::nullopt;
  }
  // Read in pieces, so that memory grows with what the file holds, not
  // with the limit.
  std::istream& stream = file.stream();
  std::string bytes;
  std::string piece(std::size_t{1} << 16, '\0');
  while (stream && bytes.size() < limit) {
    stream.read(piece.data(),
                static_cast<std::streamsize>(std::min(piece.size(), limit - bytes.size())));
    bytes.append(piece.data(), static_cast<std::size_t>(stream.gcount()));
  }
  if (stream.bad()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace lendwatch::tool
