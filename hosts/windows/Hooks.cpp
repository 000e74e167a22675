// ArkApi::GetHooks: the shared detour registry, recording every install and
// removal the plugin asks for, with its outcome.
#include <string>

#include "hosts/common/Detours.h"
#include "hosts/common/EventLog.h"
#include "host/ArkApi.h"

namespace {

class RecordingHooks final : public host_common::RegistryHooks {
 protected:
  void DetourInstalled(const std::string& func_name, bool installed) override {
    host_common::RecordEvent({{"event", "install_detour"},
                              {"name", func_name},
                              {"installed", installed}});
  }

  void DetourRemoved(const std::string& func_name, bool removed) override {
    host_common::RecordEvent(
        {{"event", "remove_detour"}, {"name", func_name}, {"removed", removed}});
  }
};

}  // namespace

ArkApi::IHooks& ArkApi::GetHooks() {
  static RecordingHooks hooks;
  return hooks;
}
