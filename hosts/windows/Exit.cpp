// How long the process takes to end: from the moment the game server says
// it exits to this library's own process-detach notification. The loader
// detaches libraries in the reverse order of their start, so the plugin,
// which imports this library, has detached by then. Only the plain Win32
// calls are used here, as the C++ runtime is being torn down.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library headers define it too
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "hosts/windows/Exit.h"

namespace {

char timing_path[MAX_PATH] = {};
LARGE_INTEGER exit_began{};

void WriteExitTiming(bool terminating) {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const double ms =
      1000.0 * double(now.QuadPart - exit_began.QuadPart) / double(frequency.QuadPart);
  char line[128];
  const int length = std::snprintf(
      line, sizeof line, "{\"event\":\"host_detach\",\"exit_ms\":%.3f,\"terminating\":%s}\n",
      ms, terminating ? "true" : "false");
  HANDLE file = CreateFileA(timing_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool wrote = file != INVALID_HANDLE_VALUE &&
                     WriteFile(file, line, DWORD(length), &written, nullptr) &&
                     written == DWORD(length);
  const bool closed = file != INVALID_HANDLE_VALUE && CloseHandle(file);
  if (!wrote || !closed) {
    // The exit code is the game server's by now; the line says what is missing.
    char said[MAX_PATH + 64];
    const int size = std::snprintf(said, sizeof said, "GameServer: cannot write %s\n",
                                   timing_path);
    DWORD shown = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, DWORD(size), &shown, nullptr);
  }
}

}  // namespace

namespace windows_host {

void TimeExitInto(const std::string& path) {
  if (path.size() >= sizeof timing_path) {
    return;
  }
  std::memcpy(timing_path, path.c_str(), path.size() + 1);
  QueryPerformanceCounter(&exit_began);
}

}  // namespace windows_host

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && timing_path[0] != '\0') {
    WriteExitTiming(reserved != nullptr);
  }
  return TRUE;
}
