// The host's detour service: a registry of detours keyed by game-function
// name. The game calls its detourable functions through Target, so a call
// reaches the detour while one is installed and the game's own function
// otherwise.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "host/ArkApi.h"

namespace sim {

class DetourRegistry final : public ArkApi::IHooks {
 public:
  bool IsDetoured(const std::string& func_name) const override;
  bool RemoveDetour(const std::string& func_name, void* detour) override;
  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original) override;

  // The address the game calls for `func_name`: the detour, or the game's
  // own function (null when the game has none of that name).
  void* Target(const std::string& func_name) const;

  void SetRemovalListener(std::function<void(const std::string&)> listener);

  // The detours whose code lies in plugin `plugin`, by game function.
  std::map<std::string, void*> DetoursInto(int plugin) const;

  // Removes these detours where they are still installed, without telling
  // the removal listener: their library is gone.
  void Forget(const std::map<std::string, void*>& detours);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, void*> detours_;
  std::function<void(const std::string&)> removal_listener_;
};

DetourRegistry& Detours();

}  // namespace sim
