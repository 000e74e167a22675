// ArkApi::Tools: the process's current directory and UTF-8 decoding.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <iterator>
#include <string>

#include <utf8.h>

#include "SubstituteHost.h"

std::string ArkApi::Tools::GetCurrentDir() {
  // The first call gives the size with the terminating zero, the second the
  // length without it; 0 from either means failure, and gives "".
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  std::string dir(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, dir.data());
  dir.resize(length < size ? length : 0);
  substitute::RecordEvent({{"event", "get_current_dir"}, {"dir", dir}});
  return dir;
}

// utfcpp raises utf8::invalid_utf8 (a std::exception) on ill-formed input.
ArkApi::WideString ArkApi::Tools::Utf8Decode(const std::string& text) {
  ArkApi::WideString decoded;
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(decoded));
  return decoded;
}
