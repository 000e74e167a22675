// The directory a simulated server runs in.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

// A fresh server directory in the temporary directory, with `config_file`'s
// exact bytes at the plugin's path below it, readable by its owner only (it
// holds the API key). Removed again when the object ends, and also when
// SIGINT or SIGTERM ends the process meanwhile. Raises std::runtime_error
// when it cannot be made.
//
// A session killed outright (SIGKILL) cannot remove its directory, so each
// directory holds a marker naming the session's process, locked for as long
// as the session runs; making a new one first removes the directories whose
// marker no running session holds, and says so on stderr.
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
  int marker_ = -1;  // open, and locked, while the session runs
  std::atomic<bool> ended_{false};
  std::thread signal_watcher_;
};
