// The directory a simulated server runs in.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

// A fresh server directory with `config_file`'s exact bytes at the plugin's
// path below it; removed again when the object ends, and also when SIGINT
// or SIGTERM ends the process meanwhile (it holds the API key). Raises
// std::runtime_error when it cannot be made.
//
// Make it before any other thread starts: the two signals are blocked in
// this thread, and so in every thread started later, and a thread of its
// own waits for them, removes the directory and ends the process as the
// signal would have.
class FreshServerDir {
 public:
  explicit FreshServerDir(const std::string& config_file);
  ~FreshServerDir();

  FreshServerDir(const FreshServerDir&) = delete;
  FreshServerDir& operator=(const FreshServerDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  void RemoveOnSignal();

  std::filesystem::path path_;
  std::atomic<bool> ended_{false};
  std::thread signal_watcher_;
};

