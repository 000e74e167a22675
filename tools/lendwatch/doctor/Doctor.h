// lendwatch doctor: whether the plugin will load and screen players in a
// server's binaries folder, said before the server starts: the host's
// version.dll, Lendwatch.dll and what it imports, config.json, and on
// request one share check.
#pragma once

#include <string>

#include "tools/lendwatch/https/Https.h"

namespace lendwatch::tool {

struct DoctorOptions {
  std::string folder;        // the server's binaries folder; empty for the current one
  std::string ask_steam_id;  // a Steam ID to send one share check for; empty for none
  HttpsSettings https;
  // Move the plugin's files found astray into its folder, and carry out
  // config.json's fixes that are edits, as check-config --fix.
  bool fix = false;
};

// Prints one line a check, each fault followed by its fix, and a last line
// with the verdict. Returns the exit code: 0 when the plugin will load and
// screen there, 1 when something inside the folder stops it, 2 when the
// arguments cannot be used or the folder cannot be read (said on stderr).
int Doctor(const DoctorOptions& options);

}  // namespace lendwatch::tool
