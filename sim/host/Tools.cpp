// ArkApi::Tools: the server directory and UTF-8 decoding.
#include <mutex>
#include <string>

#include <utf8.h>

#include "SimHost.h"

namespace {

std::mutex server_dir_mutex;
std::string server_dir;

}  // namespace

namespace sim {

void SetServerDir(const std::string& dir) {
  std::lock_guard lock(server_dir_mutex);
  server_dir = dir;
  while (server_dir.size() > 1 && server_dir.back() == '/') {
    server_dir.pop_back();
  }
}

}  // namespace sim

std::string ArkApi::Tools::GetCurrentDir() {
  std::lock_guard lock(server_dir_mutex);
  return server_dir;
}

// utfcpp raises utf8::invalid_utf8 (a std::exception) on ill-formed input.
ArkApi::WideString ArkApi::Tools::Utf8Decode(const std::string& text) {
  return utf8::utf8to16(text);
}
