#include "plugin/DllMain.h"

#include <exception>

#include "plugin/Plugin.h"
#include "plugin/PluginLog.h"

using lendwatch::Load;
using lendwatch::LogErrorQuietly;
using lendwatch::Unload;
using lendwatch::UnloadAtProcessExit;

namespace {

// No error may leave an entry notification: the loader cannot handle it.
template <typename Step>
void RunWithoutRaising(const char* failed, Step step) noexcept {
  try {
    step();
  } catch (const std::exception& error) {
    LogErrorQuietly(failed, error.what());
  } catch (...) {
    LogErrorQuietly(failed, "unknown error");
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HMODULE /*module*/, DWORD reason,
                               LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      RunWithoutRaising("Load failed", Load);
      break;
    case DLL_PROCESS_DETACH:
      // A non-null reserved argument: the process is terminating.
      RunWithoutRaising("Unload failed",
                        reserved != nullptr ? UnloadAtProcessExit : Unload);
      break;
    default:
      break;
  }
  return TRUE;
}
