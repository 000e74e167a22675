// The controls of the simulated game, which the host code shared with the
// Windows host runs (common/Game.h).
#include "hosts/common/Game.h"
#include "hosts/linux/LinuxHost.h"

namespace linux_host {

void BecomeGameThread() { host_common::BecomeGameThread(); }

APlayerController* ConnectPlayer(int index, SteamId steam_id) {
  return host_common::ConnectPlayer(index, steam_id);
}

void StartPlayer(int index, APlayerController* controller) {
  host_common::StartPlayer(index, controller);
}

bool DisconnectPlayer(int index) { return host_common::DisconnectPlayer(index); }

GameCounts CurrentGameCounts() {
  const host_common::AllocatorCounts allocator = host_common::CurrentAllocatorCounts();
  return GameCounts{.mallocs = allocator.mallocs,
                    .frees = allocator.frees,
                    .detour_max_us = host_common::DetourMaxMicroseconds(),
                    .plugin_us = host_common::PluginMicroseconds()};
}

}  // namespace linux_host
