// The plugin's entry routine, as the Windows loader calls it. On Linux the
// same routine is reached through LinuxEntry.cpp.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library headers define it too
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdint>
using BOOL = int;
using DWORD = std::uint32_t;
using HMODULE = void*;
using LPVOID = void*;
#define WINAPI
constexpr BOOL TRUE = 1;
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
#endif

// Runs Load on process attach and Unload on process detach; ignores every
// other reason. Always returns TRUE: an error of Load or Unload is logged
// and goes no further, and a failed Load leaves the plugin loaded without
// its detour. A process detach with a non-null reserved argument comes
// during process termination and runs UnloadAtProcessExit instead. The
// module handle is never read.
extern "C" BOOL WINAPI DllMain(HMODULE module, DWORD reason, LPVOID reserved);
