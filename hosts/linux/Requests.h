// What the request service does for the host's plugin loader: dropping the
// handlers of a plugin before that plugin is unloaded.
#pragma once

namespace linux_host {

// Destroys every handler that plugin `id` handed over and that has not
// been called yet, counting each as discarded: those of running or waiting
// transfers on the request service's thread, those of finished requests
// waiting for the game thread on the calling thread once no delivery is
// under way. Refuses the plugin's requests from now on. Returns once no
// handler of the plugin is held or running.
void DiscardHandlersOf(int id);

}  // namespace linux_host
