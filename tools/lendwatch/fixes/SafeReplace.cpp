#include "tools/lendwatch/fixes/SafeReplace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "config/ConfigFile.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBackupMark = ".lendwatch-backup-";
constexpr std::string_view kNewMark = ".lendwatch-new-";

// The most backups and new files looked for: far more than runs of --fix.
constexpr int kMostNumbers = 1000;

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(ToFileSystemPath(path), error).type() != fs::file_type::not_found;
}

#if defined(_WIN32)
std::string WindowsReason(DWORD error) {
  return std::error_code(static_cast<int>(error), std::system_category()).message();
}

// Writes `bytes` to a new file at `path`, flushed to the disk; false, with
// the reason, when it cannot.
Problem WriteNew(const std::string& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(ToFileSystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fmt::format("{} cannot be made: {}", path, WindowsReason(GetLastError()));
  }
  DWORD written = 0;
  const bool done =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(file);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!done) {
    DeleteFileW(ToFileSystemPath(path).c_str());
    return fmt::format("{} cannot be written: {}", path, WindowsReason(error));
  }
  return {};
}

// ReplaceFileW gives the new file the replaced one's attributes and
// security, and leaves the original under the backup's name, in one call.
// When it fails after the original took the backup's name, the original is
// given its own name back, so that a failure changes nothing.
Problem Swap(const std::string& path, const std::string& fresh, const std::string& backup) {
  if (!ReplaceFileW(ToFileSystemPath(path).c_str(), ToFileSystemPath(fresh).c_str(),
                    ToFileSystemPath(backup).c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                    nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      MoveFileExW(ToFileSystemPath(backup).c_str(), ToFileSystemPath(path).c_str(), 0);
    }
    return fmt::format("{} cannot be replaced: {}", path, WindowsReason(error));
  }
  return {};
}
#else
std::string SystemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Writes `bytes` to a new file at `path` with the owner and mode of the
// file `like`, flushed to the disk; the reason when it cannot.
Problem WriteNew(const std::string& path, std::string_view bytes, const struct stat& like) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) {
    return fmt::format("{} cannot be made: {}", path, SystemReason(errno));
  }
  std::string_view left = bytes;
  int error = 0;
  while (!left.empty() && error == 0) {
    const ssize_t written = write(file, left.data(), left.size());
    if (written < 0 && errno != EINTR) {
      error = errno;
    } else if (written > 0) {
      left.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  const char* step = "written";
  if (error == 0 && fsync(file) != 0) {
    error = errno;
  }
  if (error == 0 && (like.st_uid != geteuid() || like.st_gid != getegid()) &&
      fchown(file, like.st_uid, like.st_gid) != 0) {
    error = errno;
    step = "given the original's owner";
  }
  if (error == 0 && fchmod(file, like.st_mode & 07777) != 0) {
    error = errno;
    step = "given the original's mode";
  }
  close(file);
  if (error != 0) {
    unlink(path.c_str());
    return fmt::format("{} cannot be {}: {}", path, step, SystemReason(error));
  }
  return {};
}

// The original kept under the backup's name: a second name of the same
// file, its bytes, owner and mode as they are; then the new file renamed
// over the original's name.
Problem Swap(const std::string& path, const std::string& fresh, const std::string& backup) {
  if (link(path.c_str(), backup.c_str()) != 0) {
    return fmt::format("{} cannot be kept as {}: {}", path, backup, SystemReason(errno));
  }
  if (rename(fresh.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(backup.c_str());
    return fmt::format("{} cannot be replaced: {}", path, SystemReason(error));
  }
  return {};
}
#endif

// The first name made by `name_of` from 1 up that is not there.
template <typename NameOf>
std::string FirstFree(const NameOf& name_of) {
  for (int number = 1; number <= kMostNumbers; ++number) {
    if (std::string name = name_of(number); !Exists(name)) {
      return name;
    }
  }
  return {};
}

}  // namespace

std::string BackupName(const std::string& path, int number) {
  return fmt::format("{}{}{}", path, kBackupMark, number);
}

std::vector<std::string> BackupsOf(const std::string& path) {
  std::vector<std::string> backups;
  for (int number = 1; number <= kMostNumbers; ++number) {
    if (Exists(BackupName(path, number))) {
      backups.push_back(BackupName(path, number));
    }
  }
  return backups;
}

Problem WriteProblem(const std::string& path) {
  std::error_code error;
  const fs::perms perms = fs::status(ToFileSystemPath(path), error).permissions();
  if (error) {
    return fmt::format("{} cannot be looked at: {}", path, error.message());
  }
  if ((perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
      fs::perms::none) {
    return fmt::format("{} is read-only", path);
  }
#if !defined(_WIN32)
  if (access(path.c_str(), W_OK) != 0) {
    return fmt::format("{} may not be written by this account: {}", path, SystemReason(errno));
  }
#endif
  return {};
}

Problem WritePrivateFile(const std::string& path, std::string_view bytes) {
#if defined(_WIN32)
  return WriteNew(path, bytes);
#else
  struct stat own {};
  own.st_uid = geteuid();
  own.st_gid = getegid();
  own.st_mode = 0600;
  return WriteNew(path, bytes, own);
#endif
}

Problem CarryOut(const Rename& rename) {
  // A name that differs in letter case alone is the same file where names
  // are compared so, and is renamed all the same.
  std::error_code error;
  const bool same = fs::equivalent(ToFileSystemPath(rename.from), ToFileSystemPath(rename.to), error);
  if (Exists(rename.to) && !same) {
    return fmt::format("{} is there already", rename.to);
  }
  fs::rename(ToFileSystemPath(rename.from), ToFileSystemPath(rename.to), error);
  if (error) {
    return fmt::format("{} cannot be renamed: {}", rename.from, error.message());
  }
  return {};
}

Problem ReplaceKeepingBackup(const std::string& path, std::string_view bytes,
                             std::string& backup) {
  if (Problem problem = WriteProblem(path)) {
    return problem;
  }
  backup = FirstFree([&](int number) { return BackupName(path, number); });
  const std::string fresh =
      FirstFree([&](int number) { return fmt::format("{}{}{}", path, kNewMark, number); });
  if (backup.empty() || fresh.empty()) {
    return fmt::format("{} has {} backups beside it already", path, kMostNumbers);
  }
#if defined(_WIN32)
  if (Problem problem = WriteNew(fresh, bytes)) {
    return problem;
  }
#else
  struct stat original {};
  if (stat(path.c_str(), &original) != 0) {
    return fmt::format("{} cannot be looked at: {}", path, SystemReason(errno));
  }
  if (Problem problem = WriteNew(fresh, bytes, original)) {
    return problem;
  }
#endif
  if (Problem problem = Swap(path, fresh, backup)) {
    std::error_code error;
    fs::remove(ToFileSystemPath(fresh), error);
    return problem;
  }
  return {};
}

}  // namespace lendwatch::tool
