// ArkApi::GetHooks: the shared detour registry, recording every install and
// removal the plugin asks for, with its outcome.
#include <string>

#include "SubstituteHost.h"
#include "common/Detours.h"

namespace {

// Forwards detour requests to the registry in hosts::Detours() and passes its answers back
// unchanged. Installs and removals leave an event in the report, while IsDetoured is a plain query
// and leaves none. The class has no state of its own, so the one instance GetHooks shares needs no
// lock here.
class RecordingHooks final : public ArkApi::IHooks {
 public:
  bool IsDetoured(const std::string& func_name) const override {
    return hosts::Detours().IsDetoured(func_name);
  }

  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original) override {
    // Kept in a variable because the event needs the outcome, which may be false.
    const bool installed =
        hosts::Detours().InstallDetour(func_name, detour, original);
    substitute::RecordEvent({{"event", "install_detour"},
                             {"name", func_name},
                             {"installed", installed}});
    return installed;
  }

  bool RemoveDetour(const std::string& func_name, void* detour) override {
    const bool removed = hosts::Detours().RemoveDetour(func_name, detour);
    substitute::RecordEvent(
        {{"event", "remove_detour"}, {"name", func_name}, {"removed", removed}});
    return removed;
  }
};

}  // namespace

ArkApi::IHooks& ArkApi::GetHooks() {
  static RecordingHooks hooks;
  return hooks;
}
