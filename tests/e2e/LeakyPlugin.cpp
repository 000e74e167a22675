// A plugin that misbehaves at unload, for the host's safety net: it leaves
// its detour installed and does not wait for its share checks, so only the
// host's destroying its handlers before it unmaps the library keeps the
// server alive: calling or destroying one afterwards would crash it.
#include <string>

#include "host/ArkApi.h"

namespace {

Game::StartNewShooterPlayerFn game_start = nullptr;

void StartHook(AShooterGameMode* game_mode, APlayerController* controller,
               bool flag1, bool flag2, void* value1, void* value2) {
  if (controller != nullptr) {
    const SteamId steam_id =
        ArkApi::IApiUtils::GetSteamIdFromController(controller);
    API::Requests::Get().CreateGetRequest(
        "https://" LENDWATCH_STEAM_WEB_API_HOST
        "/IPlayerService/IsPlayingSharedGame/v0001/?key=k&steamid=" +
            std::to_string(steam_id),
        [](bool, std::string) {}, {});
  }
  game_start(game_mode, controller, flag1, flag2, value1, value2);
}

struct InstallOnLoad {
  InstallOnLoad() {
    ArkApi::GetHooks().InstallDetour(
        "AShooterGameMode.StartNewShooterPlayer",
        reinterpret_cast<void*>(&StartHook),
        reinterpret_cast<void**>(&game_start));
  }
};

const InstallOnLoad install_on_load;

}  // namespace
