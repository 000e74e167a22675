#include "plugin/DllMain.h"

#include <exception>

#include <fmt/format.h>

#include "plugin/Plugin.h"

namespace {

// No error may leave an entry notification: the loader cannot handle it.
template <typename Step>
void RunWithoutRaising(const char* what, Step step) noexcept {
  try {
    step();
  } catch (const std::exception& error) {
    LogErrorQuietly(fmt::format("{} failed: {}", what, error.what()));
  } catch (...) {
    LogErrorQuietly(fmt::format("{} failed: unknown error", what));
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HMODULE /*module*/, DWORD reason,
                               LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      RunWithoutRaising("Load", Load);
      break;
    case DLL_PROCESS_DETACH:
      // A non-null reserved argument: the process is terminating.
      RunWithoutRaising("Unload",
                        reserved != nullptr ? UnloadAtProcessExit : Unload);
      break;
    default:
      break;
  }
  return TRUE;
}
