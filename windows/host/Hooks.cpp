#include "Hooks.h"

#include "SubstituteHost.h"

namespace substitute {

bool DetourRegistry::IsDetoured(const std::string& func_name) const {
  std::lock_guard lock(mutex_);
  return detours_.contains(func_name);
}

bool DetourRegistry::InstallDetour(const std::string& func_name, void* detour,
                                   void** original) {
  void* own = GetAddress(func_name);
  bool installed = false;
  {
    std::lock_guard lock(mutex_);
    if (own != nullptr && !detours_.contains(func_name)) {
      *original = own;
      detours_[func_name] = detour;
      installed = true;
    }
  }
  RecordEvent({{"event", "install_detour"},
               {"name", func_name},
               {"installed", installed}});
  return installed;
}

bool DetourRegistry::RemoveDetour(const std::string& func_name, void* detour) {
  bool removed = false;
  {
    std::lock_guard lock(mutex_);
    const auto installed = detours_.find(func_name);
    if (installed != detours_.end() && installed->second == detour) {
      detours_.erase(installed);
      removed = true;
    }
  }
  RecordEvent(
      {{"event", "remove_detour"}, {"name", func_name}, {"removed", removed}});
  return removed;
}

void* DetourRegistry::Target(const std::string& func_name) const {
  {
    std::lock_guard lock(mutex_);
    const auto installed = detours_.find(func_name);
    if (installed != detours_.end()) {
      return installed->second;
    }
  }
  return GetAddress(func_name);
}

DetourRegistry& Detours() {
  static DetourRegistry registry;
  return registry;
}

}  // namespace substitute

ArkApi::IHooks& ArkApi::GetHooks() { return substitute::Detours(); }
