// The plugin libraries the host loads and unloads, and which of them
// handed a request over.
#pragma once

#include <string>

// Exported from the host library as its operations are.
#include "host/ArkApi.h"

namespace linux_host {

// Loads the plugin library at `path` (its attach notification runs Load).
// Returns an id for UnloadPlugin; raises std::runtime_error when the loader
// fails.
ARK_API int LoadPlugin(const std::string& path);

// Unloads the plugin (its detach notification runs Unload). First the
// handlers it handed over that were not called yet are destroyed uncalled,
// those of finished requests waiting for the game thread included, while
// its code is still there, and its requests refused from then on; then the
// library is unmapped. Never call it from inside a handler.
ARK_API void UnloadPlugin(int id);

// The id of the loaded plugin library whose code holds `code`, or 0 when
// it is none of them (the host or the program itself). Takes no lock.
int PluginOwning(const void* code);

}  // namespace linux_host
