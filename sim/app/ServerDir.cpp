#include "ServerDir.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

constexpr const char* kConfigPath = "ArkApi/Plugins/Lendwatch/config.json";

std::filesystem::path MakeTemporaryDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "lendwatch-server.XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a server directory in " +
                             std::filesystem::temp_directory_path().string());
  }
  return pattern;
}

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

FreshServerDir::FreshServerDir(const std::string& config_file)
    : path_(MakeTemporaryDir()) {
  const std::filesystem::path target = path_ / kConfigPath;
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (!error) {
    std::filesystem::copy_file(config_file, target, error);
  }
  if (error) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    throw std::runtime_error("cannot copy " + config_file + " into the server directory: " +
                             error.message());
  }
  const sigset_t signals = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal_watcher_ = std::thread([this] { RemoveOnSignal(); });
}

// A signal that comes once the watcher has ended stays pending until the
// directory is gone.
FreshServerDir::~FreshServerDir() {
  ended_ = true;
  signal_watcher_.join();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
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
      std::filesystem::remove_all(path_, ignored);
      std::signal(signal, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
      raise(signal);
    }
  }
}

