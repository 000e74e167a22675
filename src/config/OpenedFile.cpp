#include "config/OpenedFile.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <utility>

#if defined(_WIN32)
#include <io.h>
// The C++ library's headers above have defined NOMINMAX already.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace lendwatch {

namespace {

#if defined(_WIN32)
// The C runtime's open, as a standard file stream's: its sharing, errno
// set as the stream's open sets it, and the text mode that turns CR LF into
// LF. Windows' own open of a file never waits on what it is.
int OpenWithoutWaiting(const std::filesystem::path& name, std::ios::openmode mode) {
  const int text_or_binary = (mode & std::ios::binary) ? _O_BINARY : _O_TEXT;
  return ::_wopen(name.c_str(), _O_RDONLY | _O_NOINHERIT | text_or_binary);
}

FileKind KindOf(int descriptor, std::uintmax_t& size) {
  switch (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)))) {
    case FILE_TYPE_DISK: {
      struct _stati64 status {};
      if (::_fstati64(descriptor, &status) == 0) {
        size = static_cast<std::uintmax_t>(status.st_size);
      }
      return FileKind::kFile;  // a folder does not open
    }
    case FILE_TYPE_CHAR:
      return FileKind::kDevice;
    case FILE_TYPE_PIPE:
      return FileKind::kNamedPipe;
    default:
      return FileKind::kOther;
  }
}
#else
// Without O_NONBLOCK a named pipe's open waits for a writer; without
// O_NOCTTY a terminal opened here could become the process's own.
int OpenWithoutWaiting(const std::filesystem::path& name, std::ios::openmode) {
  return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

FileKind KindOf(int descriptor, std::uintmax_t& size) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return FileKind::kOther;
  }
  if (S_ISREG(status.st_mode)) {
    size = static_cast<std::uintmax_t>(status.st_size);
    // A regular file never waits; its reads go on as a plain stream's.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return FileKind::kFile;
  }
  if (S_ISDIR(status.st_mode)) {
    return FileKind::kFolder;
  }
  if (S_ISFIFO(status.st_mode)) {
    return FileKind::kNamedPipe;
  }
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    return FileKind::kDevice;
  }
  return S_ISSOCK(status.st_mode) ? FileKind::kSocket : FileKind::kOther;
}
#endif

void Close(int descriptor) {
#if defined(_WIN32)
  ::_close(descriptor);
#else
  ::close(descriptor);
#endif
}

}  // namespace

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kFile:
      return "a file";
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kNamedPipe:
      return "a named pipe";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kOther:
      break;
  }
  return "something other than a file";
}

OpenedFile::OpenedFile(const std::filesystem::path& name, std::ios::openmode mode) {
  errno = 0;
  descriptor_ = OpenWithoutWaiting(name, mode);
  if (descriptor_ < 0) {
    error_ = errno;
    return;
  }
  kind_ = KindOf(descriptor_, size_);
  if (kind_ != FileKind::kFile) {
    open_ = true;
    return;
  }
  // The standard library's file buffer over a descriptor (libstdc++'s, on
  // both systems), which closes it with itself once it holds it.
  auto buffer =
      std::make_unique<__gnu_cxx::stdio_filebuf<char>>(descriptor_, std::ios::in | mode);
  if (!buffer->is_open()) {
    error_ = errno;
    return;
  }
  descriptor_ = -1;
  open_ = true;
  buffer_ = std::move(buffer);
  stream_.rdbuf(buffer_.get());
}

OpenedFile::~OpenedFile() {
  if (descriptor_ >= 0) {
    Close(descriptor_);
  }
}

}  // namespace lendwatch
