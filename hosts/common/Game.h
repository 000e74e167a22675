// The game both hosts simulate: its game mode, the table of connected
// players, the game functions the host hands out through GetAddress (the
// hook point's own function, the kick and the counting allocator), and
// IApiUtils. Each host's controls drive it through these functions.
#pragma once

#include <vector>

#include "host/ArkApi.h"

namespace hosts {

// What becomes of the controller of a player who left or was kicked.
enum class DepartedControllers {
  // Destroyed, as the game destroys it.
  kDestroyed,
  // Kept until the host ends: no later player gets a controller at its
  // address, so a call that still passes it can never reach another player.
  kKept,
};

// Each host defines this with the treatment its controls promise.
extern const DepartedControllers kDepartedControllers;

struct AllocatorCounts {
  int mallocs = 0;
  int frees = 0;
};

// Creates a controller for player `index` (its Steam ID `steam_id`) and
// connects the player. A player connected with the same Steam ID leaves:
// this is the account's new connection. Returns the controller.
APlayerController* ConnectPlayer(int index, SteamId steam_id);

// Starts player `index` with `controller` (null for none): the game calls
// "AShooterGameMode.StartNewShooterPlayer" through the detour registry.
void StartPlayer(int index, APlayerController* controller);

// The player leaves. Returns false when the player was not connected.
bool DisconnectPlayer(int index);

// How often the game allocator gave out and took back storage.
AllocatorCounts CurrentAllocatorCounts();

// The longest single call of the hook point by StartPlayer, in microseconds.
double DetourMaxMicroseconds();

// The plugin's own time in each call of the hook point by StartPlayer, in
// order, in microseconds: the call less the time the calling thread spent
// in the host's operations and the game's own functions meanwhile.
std::vector<double> PluginMicroseconds();

}  // namespace hosts
