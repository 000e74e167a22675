// ArkApi::Tools::GetCurrentDir: the process's current directory.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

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
