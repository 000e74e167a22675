// A file opened for reading without waiting on what it is. A plain open of
// a named pipe waits for a writer, and a terminal waits at the first read;
// either would hold the reader forever. The open here never waits, and what
// was opened is judged by the open descriptor, not by the path looked at
// before, so a path swapped for a pipe in between cannot pass for a file.
// Calls no host operation: the admin tool links it as well as the plugin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ios>
#include <istream>
#include <memory>
#include <streambuf>
#include <string_view>

namespace lendwatch {

enum class FileKind { kFile, kFolder, kNamedPipe, kDevice, kSocket, kOther };

// What a sentence calls a thing of `kind`: "a file", "a folder", "a named
// pipe", "a device", "a socket", "something other than a file".
std::string_view KindName(FileKind kind);

class OpenedFile {
 public:
  // Opens `name` for reading, in text mode unless `mode` holds
  // std::ios::binary, with the sharing a standard file stream has.
  OpenedFile(const std::filesystem::path& name, std::ios::openmode mode);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  bool is_open() const { return open_; }
  // The errno the failed open left; 0 once open.
  int error() const { return error_; }
  // What was opened, and its size in bytes; only once open.
  FileKind kind() const { return kind_; }
  std::uintmax_t size() const { return size_; }
  // The stream that reads it from its start, for a regular file only (kind
  // kFile); a stream that reads nothing for anything else. A read that fails
  // raises std::ios_base::failure, as a standard file stream's does.
  std::istream& stream() { return stream_; }

 private:
  int descriptor_ = -1;  // until the stream's buffer owns it
  bool open_ = false;
  int error_ = 0;
  FileKind kind_ = FileKind::kOther;
  std::uintmax_t size_ = 0;
  std::unique_ptr<std::streambuf> buffer_;
  std::istream stream_{nullptr};
};

}  // namespace lendwatch
