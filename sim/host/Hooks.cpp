#include "Hooks.h"

#include <utility>

#include "Plugins.h"
#include "SimHost.h"

namespace sim {

bool DetourRegistry::IsDetoured(const std::string& func_name) const {
  std::lock_guard lock(mutex_);
  return detours_.contains(func_name);
}

bool DetourRegistry::InstallDetour(const std::string& func_name, void* detour,
                                   void** original) {
  void* own = GetAddress(func_name);
  std::lock_guard lock(mutex_);
  if (own == nullptr || detours_.contains(func_name)) {
    return false;
  }
  *original = own;
  detours_[func_name] = detour;
  return true;
}

bool DetourRegistry::RemoveDetour(const std::string& func_name, void* detour) {
  bool removed = false;
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mutex_);
    const auto installed = detours_.find(func_name);
    if (installed != detours_.end() && installed->second == detour) {
      detours_.erase(installed);
      removed = true;
    }
    listener = removal_listener_;
  }
  if (listener) {
    listener(func_name);
  }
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

void DetourRegistry::SetRemovalListener(
    std::function<void(const std::string&)> listener) {
  std::lock_guard lock(mutex_);
  removal_listener_ = std::move(listener);
}

std::map<std::string, void*> DetourRegistry::DetoursInto(int plugin) const {
  std::lock_guard lock(mutex_);
  std::map<std::string, void*> found;
  for (const auto& [name, detour] : detours_) {
    if (PluginOwning(detour) == plugin) {
      found[name] = detour;
    }
  }
  return found;
}

void DetourRegistry::Forget(const std::map<std::string, void*>& detours) {
  std::lock_guard lock(mutex_);
  for (const auto& [name, detour] : detours) {
    const auto installed = detours_.find(name);
    if (installed != detours_.end() && installed->second == detour) {
      detours_.erase(installed);
    }
  }
}

DetourRegistry& Detours() {
  static DetourRegistry registry;
  return registry;
}

void OnDetourRemoved(std::function<void(const std::string&)> listener) {
  Detours().SetRemovalListener(std::move(listener));
}

}  // namespace sim

ArkApi::IHooks& ArkApi::GetHooks() { return sim::Detours(); }
