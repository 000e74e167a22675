// The controls of the game, which the host code shared with the Linux
// runtime host runs (common/Game.h).
#include "SubstituteHost.h"
#include "common/Game.h"

namespace substitute {

void BecomeGameThread() { hosts::BecomeGameThread(); }

APlayerController* ConnectPlayer(int index, SteamId steam_id) {
  return hosts::ConnectPlayer(index, steam_id);
}

void StartPlayer(int index, APlayerController* controller) {
  hosts::StartPlayer(index, controller);
}

bool DisconnectPlayer(int index) { return hosts::DisconnectPlayer(index); }

GameCounts CurrentGameCounts() {
  const hosts::AllocatorCounts counts = hosts::CurrentAllocatorCounts();
  return GameCounts{.mallocs = counts.mallocs, .frees = counts.frees};
}

}  // namespace substitute
