// ArkApi::GetHooks: the shared detour registry, telling the listener that
// lendwatch-sim sets through OnDetourRemoved of every removal asked for.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "hosts/common/Detours.h"
#include "hosts/linux/Hooks.h"

namespace {

using RemovalListener = std::function<void(const std::string&)>;

class Hooks final : public host_common::RegistryHooks {
 public:
  void SetRemovalListener(RemovalListener listener) {
    std::lock_guard lock(mutex_);
    removal_listener_ = std::move(listener);
  }

 protected:
  // The listener is called without the lock: it may take locks of its own.
  void DetourRemoved(const std::string& func_name, bool /*removed*/) override {
    RemovalListener listener;
    {
      std::lock_guard lock(mutex_);
      listener = removal_listener_;
    }
    if (listener) {
      listener(func_name);
    }
  }

 private:
  std::mutex mutex_;
  RemovalListener removal_listener_;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

namespace linux_host {

void OnDetourRemoved(std::function<void(const std::string&)> listener) {
  TheHooks().SetRemovalListener(std::move(listener));
}

}  // namespace linux_host

ArkApi::IHooks& ArkApi::GetHooks() { return TheHooks(); }
