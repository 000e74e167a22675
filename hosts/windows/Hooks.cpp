// ArkApi::GetHooks: the shared detour registry, recording every install and
// removal the plugin asks for, with its outcome.
#include <string>

#include "SubstituteHost.h"
#include "common/Detours.h"

namespace {

class RecordingHooks final : public hosts::RegistryHooks {
 protected:
  void DetourInstalled(const std::string& func_name, bool installed) override {
    substitute::RecordEvent({{"event", "install_detour"},
                             {"name", func_name},
                             {"installed", installed}});
  }

  void DetourRemoved(const std::string& func_name, bool removed) override {
    substitute::RecordEvent(
        {{"event", "remove_detour"}, {"name", func_name}, {"removed", removed}});
  }
};

}  // namespace

ArkApi::IHooks& ArkApi::GetHooks() {
  static RecordingHooks hooks;
  return hooks;
}
