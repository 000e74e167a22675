// The plugin libraries the host has loaded, so that the request service can
// tell which library handed a request over.
#pragma once

namespace linux_host {

// The id of the loaded plugin library whose code holds `code`, or 0 when
// it is none of them (the host or the program itself). Takes no lock.
int PluginOwning(const void* code);

}  // namespace linux_host
