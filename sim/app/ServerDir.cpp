#include "sim/app/ServerDir.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "host/PluginFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDirPrefix = "lendwatch-server.";
constexpr std::string_view kDirUnique = "XXXXXX";  // what mkdtemp fills in
// Names the session's process id; the session holds a lock on it.
constexpr const char* kMarkerName = "lendwatch-sim.session";

// The process id a marker names, when it is a marker as HoldMarker writes
// it: a regular file of this user's holding a decimal number and a line
// break.
std::optional<std::string> MarkedSession(int marker) {
  struct stat info {};
  if (fstat(marker, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    return std::nullopt;
  }
  char text[32];
  const ssize_t size = pread(marker, text, sizeof(text), 0);
  if (size < 2 || text[size - 1] != '\n') {
    return std::nullopt;
  }
  std::string pid(text, std::size_t(size - 1));
  if (pid.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return pid;
}

// Removes `dir` when it is a server directory of this user's whose session
// no longer runs: its marker is no longer locked. Anything else stays.
void RemoveIfSessionEnded(const fs::path& dir) {
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    return;
  }
  // Opening never follows a link and never waits on a FIFO.
  const int marker =
      open((dir / kMarkerName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (marker < 0) {
    return;
  }
  const std::optional<std::string> pid = MarkedSession(marker);
  if (pid && flock(marker, LOCK_EX | LOCK_NB) == 0) {
    std::error_code error;
    fs::remove_all(dir, error);
    if (error) {
      fmt::print(stderr, "lendwatch-sim: cannot remove {}, left by session {}: {}\n",
                 dir.string(), *pid, error.message());
    } else {
      fmt::print(stderr,
                 "lendwatch-sim: removed {}, the server directory of session {}, which "
                 "no longer runs\n",
                 dir.string(), *pid);
    }
  }
  close(marker);
}

void RemoveEndedSessionDirs() {
  std::error_code error;
  fs::directory_iterator entry(fs::temp_directory_path(), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() == kDirPrefix.size() + kDirUnique.size() && name.starts_with(kDirPrefix)) {
      RemoveIfSessionEnded(entry->path());
    }
  }
}

fs::path MakeTemporaryDir() {
  std::string pattern =
      (fs::temp_directory_path() / (std::string(kDirPrefix) + std::string(kDirUnique)))
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a server directory in " +
                             fs::temp_directory_path().string());
  }
  return pattern;
}

// Writes the marker of `dir` and returns it open and locked. It is written
// and locked under another name first, so that no other session ever finds
// it unlocked.
int HoldMarker(const fs::path& dir) {
  fs::path partial = dir / kMarkerName;
  partial += ".new";
  const int marker = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string pid = fmt::format("{}\n", getpid());
  if (marker < 0 || flock(marker, LOCK_EX) != 0 ||
      write(marker, pid.data(), pid.size()) != ssize_t(pid.size()) ||
      rename(partial.c_str(), (dir / kMarkerName).c_str()) != 0) {
    const std::error_code error(errno, std::generic_category());
    if (marker >= 0) {
      close(marker);
    }
    throw std::runtime_error(fmt::format("cannot mark {} as this session's: {}", dir.string(),
                                         error.message()));
  }
  return marker;
}

// The copy, which holds the key, is readable by its owner only. Until its
// mode is set it is as the original; the directory mkdtemp made is the
// owner's alone meanwhile.
void CopyConfig(const std::string& config_file, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (!error) {
    fs::copy_file(config_file, target, error);
  }
  if (!error) {
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, error);
  }
  if (error) {
    throw std::runtime_error("cannot copy " + config_file + " into the server directory: " +
                             error.message());
  }
}

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

FreshServerDir::FreshServerDir(const std::string& config_file) {
  RemoveEndedSessionDirs();
  path_ = MakeTemporaryDir();
  try {
    marker_ = HoldMarker(path_);
    CopyConfig(config_file, path_ / lendwatch::kConfigPath);
  } catch (const std::runtime_error&) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (marker_ >= 0) {
      close(marker_);
    }
    throw;
  }
  const sigset_t signals = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal_watcher_ = std::thread([this] { RemoveOnSignal(); });
}

// A signal that comes once the watcher has ended stays pending until the
// directory is gone. The marker stays locked until then.
FreshServerDir::~FreshServerDir() {
  ended_ = true;
  signal_watcher_.join();
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  close(marker_);
  const sigset_t signals = EndingSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// Looks for a signal every tenth of a second, so that it ends soon.
void FreshServerDir::RemoveOnSignal() {
  const sigset_t signals = EndingSignals();
  const timespec tick{.tv_sec = 0, .tv_nsec = 100'000'000};
  while (!ended_) {
    const int signal = sigtimedwait(&signals, nullptr, &tick);
    if (signal > 0) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
      std::signal(signal, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
      raise(signal);
    }
  }
}
