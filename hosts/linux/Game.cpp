// The controls of the simulated game, which the host code shared with the
// Windows host runs (common/Game.h).
#include "SimHost.h"
#include "common/Game.h"

namespace sim {

void BecomeGameThread() { hosts::BecomeGameThread(); }

APlayerController* ConnectPlayer(int index, SteamId steam_id) {
  return hosts::ConnectPlayer(index, steam_id);
}

void StartPlayer(int index, APlayerController* controller) {
  hosts::StartPlayer(index, controller);
}

bool DisconnectPlayer(int index) { return hosts::DisconnectPlayer(index); }

GameCounts CurrentGameCounts() {
  const hosts::AllocatorCounts allocator = hosts::CurrentAllocatorCounts();
  return GameCounts{.mallocs = allocator.mallocs,
                    .frees = allocator.frees,
                    .detour_max_us = hosts::DetourMaxMicroseconds(),
                    .plugin_us = hosts::PluginMicroseconds()};
}

}  // namespace sim
