// The controls of the game, which the host code shared with the Linux
// runtime host runs (common/Game.h).
#include "hosts/common/Game.h"
#include "hosts/windows/WindowsHost.h"

namespace windows_host {

void BecomeGameThread() { host_common::BecomeGameThread(); }

APlayerController* ConnectPlayer(int index, SteamId steam_id) {
  return host_common::ConnectPlayer(index, steam_id);
}

void StartPlayer(int index, APlayerController* controller) {
  host_common::StartPlayer(index, controller);
}

bool DisconnectPlayer(int index) { return host_common::DisconnectPlayer(index); }

GameCounts CurrentGameCounts() {
  const host_common::AllocatorCounts counts = host_common::CurrentAllocatorCounts();
  return GameCounts{.mallocs = counts.mallocs, .frees = counts.frees};
}

}  // namespace windows_host
