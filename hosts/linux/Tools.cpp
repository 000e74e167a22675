// ArkApi::Tools::GetCurrentDir: the server directory lendwatch-sim set.
#include <mutex>
#include <string>

#include "hosts/linux/Tools.h"

namespace {

std::mutex server_dir_mutex;
std::string server_dir;

}  // namespace

namespace linux_host {

void SetServerDir(const std::string& dir) {
  std::lock_guard lock(server_dir_mutex);
  server_dir = dir;
  // Trailing slashes are dropped, so "/srv/game//" is kept as "/srv/game". The size check stops at
  // one character, so the root "/" stays and an empty path passes through.
  while (server_dir.size() > 1 && server_dir.back() == '/') {
    server_dir.pop_back();
  }
}

}  // namespace linux_host

std::string ArkApi::Tools::GetCurrentDir() {
  std::lock_guard lock(server_dir_mutex);
  return server_dir;
}
