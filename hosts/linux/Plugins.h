// The plugin libraries the host has loaded, so that the request service can
// tell whether the library a handler came from is still there.
#pragma once

namespace sim {

// The id of the loaded plugin library whose code holds `code`, or 0 when
// it is none of them (the host or the program itself).
int PluginOwning(const void* code);

// Whether plugin `id` has been unloaded. Never true for 0.
bool PluginUnloaded(int id);

}  // namespace sim
