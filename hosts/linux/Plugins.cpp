#include "hosts/linux/Plugins.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "hosts/common/LogSinks.h"
#include "hosts/linux/Requests.h"

namespace {

// Where a loaded library lies in memory. The request service asks for the
// owner of every request it takes, so the look-up takes no lock: nodes are
// only ever prepended and never freed (one per load), and the newest node
// of an address range comes first.
struct Mapping {
  int id = 0;
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  std::atomic<bool> loaded{true};
  const Mapping* next = nullptr;
};

std::atomic<const Mapping*> mappings{nullptr};

struct Library {
  void* handle = nullptr;
  Mapping* mapping = nullptr;
};

std::mutex libraries_mutex;
std::map<int, Library> libraries;
int next_id = 1;

std::string LoaderError() {
  const char* error = dlerror();
  return error == nullptr ? "unknown loader error" : error;
}

// The span of the loadable segments of the library whose load address is
// `base`.
struct Span {
  std::uintptr_t base = 0;
  std::uintptr_t begin = UINTPTR_MAX;
  std::uintptr_t end = 0;
};

int MeasureSpan(dl_phdr_info* info, std::size_t /*size*/, void* span_address) {
  auto& span = *static_cast<Span*>(span_address);
  if (info->dlpi_addr != span.base) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD) {
      const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
      span.begin = std::min(span.begin, begin);
      span.end = std::max(span.end, begin + segment.p_memsz);
    }
  }
  return 1;
}

Mapping* PublishMapping(int id, void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) {
    throw std::runtime_error(LoaderError());
  }
  Span span{.base = map->l_addr};
  if (dl_iterate_phdr(&MeasureSpan, &span) == 0) {
    throw std::runtime_error("the loaded library has no segments");
  }
  auto* mapping = new Mapping{.id = id, .begin = span.begin, .end = span.end};
  mapping->next = mappings.load();
  mappings.store(mapping);  // writers are serialised by libraries_mutex
  return mapping;
}

}  // namespace

namespace linux_host {

// The plugin's attach notification runs inside dlopen, before the library
// is entered here; the plugin hands over no request during Load.
int LoadPlugin(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw std::runtime_error(LoaderError());
  }
  std::lock_guard lock(libraries_mutex);
  const int id = next_id;
  try {
    libraries[id] = Library{handle, PublishMapping(id, handle)};
  } catch (...) {
    dlclose(handle);
    throw;
  }
  ++next_id;
  return id;
}

// Before the library goes, the request service lets go of every handler it
// handed over, while its code is still there, and takes no more of its
// requests. The detach notification then runs inside dlclose; a detour the
// plugin leaves installed stays, as on a game server, where the game's next
// call of that function would enter the unmapped library. Last, the host
// writes a line of its own through its sinks, whose formatters must not be
// the unloaded library's code.
void UnloadPlugin(int id) {
  Library library;
  {
    std::lock_guard lock(libraries_mutex);
    const auto found = libraries.find(id);
    if (found == libraries.end() || !found->second.mapping->loaded) {
      return;
    }
    library = found->second;
  }
  DiscardHandlersOf(id);
  dlclose(library.handle);
  library.mapping->loaded = false;
  host_common::WriteHostLine(GetLogSinks(), "Plugin unloaded");
}

int PluginOwning(const void* code) {
  const auto address = reinterpret_cast<std::uintptr_t>(code);
  for (const Mapping* mapping = mappings.load(); mapping != nullptr;
       mapping = mapping->next) {
    if (address >= mapping->begin && address < mapping->end) {
      return mapping->loaded ? mapping->id : 0;
    }
  }
  return 0;
}

}  // namespace linux_host
