// ArkApi::Tools::GetCurrentDir: the process's current directory, in one of
// the two forms a real host may give it, as the environment variable
// LENDWATCH_HOST_CURRENT_DIR chooses when the plugin asks:
//   unset or "utf8"  the UTF-16 name of GetCurrentDirectoryW, in UTF-8;
//   "ansi"           the text of GetCurrentDirectoryA, in the system's ANSI
//                    code page, as a host built on Windows' narrow functions
//                    gives it: what the code page cannot hold comes as '?'
//                    or a look-alike letter, as Windows converts it.
// Any other value raises, so that a mistyped mode fails the load.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library headers define it too
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <utf8.h>

#include "hosts/common/EventLog.h"
#include "host/ArkApi.h"

namespace {

// The current directory from GetCurrentDirectoryW or GetCurrentDirectoryA
// (`get`), as `Text` holds it. The first call gives the size with the
// terminating zero, the second the length without it; 0 from either means
// failure, and gives "".
template <typename Text, typename Char>
Text CurrentDirectory(DWORD (*get)(DWORD, Char*)) {
  const DWORD size = get(0, nullptr);
  Text dir(size, Char{});
  const DWORD length = get(size, dir.data());
  dir.resize(length < size ? length : 0);
  return dir;
}

std::string Utf16ToUtf8(const std::wstring& wide) {
  // A file name on Windows may hold a lone surrogate, which has no UTF-8
  // form; the strict conversion then raises, as the declaration allows.
  std::string text;
  utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(text));
  return text;
}

// What the ANSI text means, in UTF-8, for the report.
std::string AnsiToUtf8(const std::string& ansi) {
  const int length = static_cast<int>(ansi.size());
  std::wstring wide(MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0),
                    L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(),
                      static_cast<int>(wide.size()));
  return Utf16ToUtf8(wide);
}

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += fmt::format("{:02x}", byte);
  }
  return hex;
}

bool GivesAnsi() {
  const char* mode = std::getenv("LENDWATCH_HOST_CURRENT_DIR");
  const std::string_view chosen = mode ? mode : "utf8";
  if (chosen != "utf8" && chosen != "ansi") {
    throw std::invalid_argument(fmt::format(
        "LENDWATCH_HOST_CURRENT_DIR is \"{}\"; it is utf8, ansi or unset", chosen));
  }
  return chosen == "ansi";
}

}  // namespace

// The report holds the directory's meaning in UTF-8 ("dir"), the bytes the
// plugin got ("bytes", in hex), which function gave them, and the ANSI code
// page they would be read in.
std::string ArkApi::Tools::GetCurrentDir() {
  const bool ansi = GivesAnsi();
  const std::string dir =
      ansi ? CurrentDirectory<std::string>(GetCurrentDirectoryA)
           : Utf16ToUtf8(CurrentDirectory<std::wstring>(GetCurrentDirectoryW));
  host_common::RecordEvent({{"event", "get_current_dir"},
                            {"dir", ansi ? AnsiToUtf8(dir) : dir},
                            {"bytes", Hex(dir)},
                            {"function", ansi ? "GetCurrentDirectoryA" : "GetCurrentDirectoryW"},
                            {"ansi_code_page", GetACP()}});
  return dir;
}
