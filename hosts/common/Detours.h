// The host's registry of detours, keyed by game-function name. The game
// calls its detourable functions through Target, so a call reaches the
// detour while one is installed and the game's own function otherwise.
// Each host offers it to the plugin through a RegistryHooks of its own,
// which adds what that host does on installs and removals.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "host/ArkApi.h"

namespace host_common {

class DetourRegistry final {
 public:
  // The operations of ArkApi::IHooks.
  bool IsDetoured(const std::string& func_name) const;
  bool RemoveDetour(const std::string& func_name, void* detour);
  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original);

  // The address the game calls for `func_name`: the detour, or the game's
  // own function (null when the game has none of that name).
  void* Target(const std::string& func_name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, void*> detours_;
};

DetourRegistry& Detours();

// ArkApi::IHooks over Detours(). The notifications come after the registry
// has changed (or refused to), without any of its locks held.
class RegistryHooks : public ArkApi::IHooks {
 public:
  bool IsDetoured(const std::string& func_name) const final;
  bool RemoveDetour(const std::string& func_name, void* detour) final;
  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original) final;

 protected:
  ~RegistryHooks() = default;

  // By default a host does nothing on either.
  virtual void DetourInstalled(const std::string& func_name, bool installed);
  virtual void DetourRemoved(const std::string& func_name, bool removed);
};

}  // namespace host_common
