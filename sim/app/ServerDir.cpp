#include "ServerDir.h"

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
}

FreshServerDir::~FreshServerDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
