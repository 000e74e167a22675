#include "Plugins.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "LogSinks.h"
#include "SimHost.h"
#include "common/Detours.h"

namespace {

struct Library {
  void* handle = nullptr;
  const link_map* map = nullptr;
  bool unloaded = false;
};

std::mutex libraries_mutex;
std::map<int, Library> libraries;
int next_id = 1;

std::string LoaderError() {
  const char* error = dlerror();
  return error == nullptr ? "unknown loader error" : error;
}

// The detours whose code lies in plugin `id`, by game function.
std::map<std::string, void*> DetoursInto(int id) {
  std::map<std::string, void*> found;
  for (const auto& [name, detour] : hosts::Detours().Installed()) {
    if (sim::PluginOwning(detour) == id) {
      found[name] = detour;
    }
  }
  return found;
}

}  // namespace

namespace sim {

// The plugin's attach notification runs inside dlopen, before the library
// is entered here; the plugin hands over no request during Load.
int LoadPlugin(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw std::runtime_error(LoaderError());
  }
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) {
    const std::string error = LoaderError();
    dlclose(handle);
    throw std::runtime_error(error);
  }
  std::lock_guard lock(libraries_mutex);
  const int id = next_id++;
  libraries[id] = Library{handle, map, false};
  return id;
}

// The detach notification runs inside dlclose, while the request service
// may still call the plugin's handlers; only once dlclose has returned is
// the library gone, and from then on its handlers are discarded. A detour
// the plugin left installed is dropped, so the game calls its own function
// again; the removal listener is not told, as the plugin asked for nothing.
void UnloadPlugin(int id) {
  void* handle = nullptr;
  {
    std::lock_guard lock(libraries_mutex);
    const auto library = libraries.find(id);
    if (library == libraries.end() || library->second.unloaded) {
      return;
    }
    handle = library->second.handle;
  }
  const std::map<std::string, void*> own_detours = DetoursInto(id);
  ReclaimLogSinkFormatters();
  dlclose(handle);
  {
    std::lock_guard lock(libraries_mutex);
    libraries[id].unloaded = true;
  }
  hosts::Detours().Forget(own_detours);
}

int PluginOwning(const void* code) {
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(code, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ==
      0) {
    return 0;
  }
  std::lock_guard lock(libraries_mutex);
  for (const auto& [id, library] : libraries) {
    if (!library.unloaded && library.map == map) {
      return id;
    }
  }
  return 0;
}

bool PluginUnloaded(int id) {
  std::lock_guard lock(libraries_mutex);
  const auto library = libraries.find(id);
  return library != libraries.end() && library->second.unloaded;
}

}  // namespace sim
