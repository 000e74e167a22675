// ArkApi::GetHooks: the shared detour registry, telling the listener that
// lendwatch-sim sets through OnDetourRemoved of every removal asked for.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "SimHost.h"
#include "common/Detours.h"

namespace {

using RemovalListener = std::function<void(const std::string&)>;

class Hooks final : public ArkApi::IHooks {
 public:
  bool IsDetoured(const std::string& func_name) const override {
    return hosts::Detours().IsDetoured(func_name);
  }

  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original) override {
    return hosts::Detours().InstallDetour(func_name, detour, original);
  }

  bool RemoveDetour(const std::string& func_name, void* detour) override {
    const bool removed = hosts::Detours().RemoveDetour(func_name, detour);
    TellRemovalListener(func_name);
    return removed;
  }

  void SetRemovalListener(RemovalListener listener) {
    std::lock_guard lock(mutex_);
    removal_listener_ = std::move(listener);
  }

 private:
  // Called without the lock: the listener may take locks of its own.
  void TellRemovalListener(const std::string& func_name) {
    RemovalListener listener;
    {
      std::lock_guard lock(mutex_);
      listener = removal_listener_;
    }
    if (listener) {
      listener(func_name);
    }
  }

  std::mutex mutex_;
  RemovalListener removal_listener_;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

namespace sim {

void OnDetourRemoved(std::function<void(const std::string&)> listener) {
  TheHooks().SetRemovalListener(std::move(listener));
}

}  // namespace sim

ArkApi::IHooks& ArkApi::GetHooks() { return TheHooks(); }
