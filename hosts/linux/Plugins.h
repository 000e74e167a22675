// The plugin libraries the host has loaded, so that the request service can
// tell which library handed a request over, and drop its handlers before
// that library is unloaded.
#pragma once

namespace linux_host {

// The id of the loaded plugin library whose code holds `code`, or 0 when
// it is none of them (the host or the program itself). Takes no lock.
int PluginOwning(const void* code);

// Destroys every handler that plugin `id` handed over and that has not
// been called yet, counting each as discarded: those of running or waiting
// transfers on the request service's thread, those of finished requests
// waiting for the game thread on the calling thread once no delivery is
// under way. Refuses the plugin's requests from now on. Returns once no
// handler of the plugin is held or running.
void DiscardHandlersOf(int id);

}  // namespace linux_host
