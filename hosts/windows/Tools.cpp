// ArkApi::Tools::GetCurrentDir: the process's current directory, in UTF-8.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <iterator>
#include <string>

#include <utf8.h>

#include "SubstituteHost.h"

namespace {

// The current directory as Windows names it, in UTF-16. The first call
// gives the size with the terminating zero, the second the length without
// it; 0 from either means failure, and gives "".
std::wstring CurrentDirectoryW() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, dir.data());
  dir.resize(length < size ? length : 0);
  return dir;
}

}  // namespace

std::string ArkApi::Tools::GetCurrentDir() {
  const std::wstring wide = CurrentDirectoryW();
  // A file name on Windows may hold a lone surrogate, which has no UTF-8
  // form; the strict conversion then raises, as the declaration allows.
  std::string dir;
  utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(dir));
  substitute::RecordEvent({{"event", "get_current_dir"}, {"dir", dir}});
  return dir;
}
