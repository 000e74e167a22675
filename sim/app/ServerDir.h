// The directory a simulated server runs in.
#pragma once

#include <filesystem>
#include <string>

// A fresh server directory with `config_file`'s exact bytes at the plugin's
// path below it; removed again when the object ends. Raises
// std::runtime_error when it cannot be made.
class FreshServerDir {
 public:
  explicit FreshServerDir(const std::string& config_file);
  ~FreshServerDir();

  FreshServerDir(const FreshServerDir&) = delete;
  FreshServerDir& operator=(const FreshServerDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
