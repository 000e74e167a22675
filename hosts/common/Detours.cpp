/*
 * Keeps at most one detour for each function name in a map under a mutex, and resolves a name to
 * that detour or else to what GetAddress finds. An install hands the game's own function back
 * through `original`, so that the detour can call on to it. RegistryHooks passes each operation to
 * the shared registry, then reports the outcome, refusals included, to its virtual notifications.
 */
#include "hosts/common/Detours.h"

namespace host_common {

bool DetourRegistry::IsDetoured(const std::string& func_name) const {
  std::lock_guard lock(mutex_);
  return detours_.contains(func_name);
}

bool DetourRegistry::InstallDetour(const std::string& func_name, void* detour,
                                   void** original) {
  void* own = GetAddress(func_name);
  std::lock_guard lock(mutex_);
  // A second detour is refused, not chained, and a refusal leaves `*original` untouched.
  if (own == nullptr || detours_.contains(func_name)) {
    return false;
  }
  *original = own;
  detours_[func_name] = detour;
  return true;
}

bool DetourRegistry::RemoveDetour(const std::string& func_name, void* detour) {
  std::lock_guard lock(mutex_);
  const auto installed = detours_.find(func_name);
  // The pointer must match the installed one, so a caller cannot remove another's detour by name
  // alone.
  if (installed == detours_.end() || installed->second != detour) {
    return false;
  }
  detours_.erase(installed);
  return true;
}

void* DetourRegistry::Target(const std::string& func_name) const {
  {
    // The lock ends with this block, so GetAddress runs without it.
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

bool RegistryHooks::IsDetoured(const std::string& func_name) const {
  return Detours().IsDetoured(func_name);
}

bool RegistryHooks::RemoveDetour(const std::string& func_name, void* detour) {
  const bool removed = Detours().RemoveDetour(func_name, detour);
  DetourRemoved(func_name, removed);
  return removed;
}

bool RegistryHooks::InstallDetour(const std::string& func_name, void* detour,
                                  void** original) {
  const bool installed = Detours().InstallDetour(func_name, detour, original);
  DetourInstalled(func_name, installed);
  return installed;
}

void RegistryHooks::DetourInstalled(const std::string& /*func_name*/,
                                    bool /*installed*/) {}

void RegistryHooks::DetourRemoved(const std::string& /*func_name*/,
                                  bool /*removed*/) {}

}  // namespace host_common
