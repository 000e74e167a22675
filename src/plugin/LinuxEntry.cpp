// Linux has no DllMain notifications, so this library delivers them itself.
//
// The object below is constructed during the library's static
// initialisation and destroyed during its static teardown. This file is
// linked last, so its object is made after every other static of the
// library (Config already exists, as null) and destroyed before any of
// them: process attach comes after initialisation, process detach before
// teardown, as on Windows.
//
// Detach always comes with a null reserved argument, the one of an unload:
// this destructor runs at dlclose and at exit() alike, and at exit() the
// process's other threads still run (they end only at _exit), so a request
// service may still call or release a handler then. The wait of an unload
// is right in both cases.
#include "plugin/DllMain.h"

namespace {

struct EntryNotifications {
  EntryNotifications() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
  ~EntryNotifications() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
  EntryNotifications(const EntryNotifications&) = delete;
  EntryNotifications& operator=(const EntryNotifications&) = delete;
};

const EntryNotifications entry_notifications;

}  // namespace
