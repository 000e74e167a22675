// ArkApi::Tools: the process's current directory and UTF-8 decoding.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <iterator>
#include <string>

#include <utf8.h>

#include "SubstituteHost.h"

std::string ArkApi::Tools::GetCurrentDir() {
  std::string dir(GetCurrentDirectoryA(0, nullptr), '\0');
  dir.resize(GetCurrentDirectoryA(static_cast<DWORD>(dir.size()), dir.data()));
  substitute::RecordEvent({{"event", "get_current_dir"}, {"dir", dir}});
  return dir;
}

// utfcpp raises utf8::invalid_utf8 (a std::exception) on ill-formed input.
ArkApi::WideString ArkApi::Tools::Utf8Decode(const std::string& text) {
  ArkApi::WideString decoded;
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(decoded));
  return decoded;
}
