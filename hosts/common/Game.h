// The game both hosts simulate: its game mode, the table of connected
// players, the game functions the host hands out through GetAddress (the
// hook point's own function, the kick and the counting allocator), and
// IApiUtils. Each host's controls drive it through these functions.
#pragma once

#include <vector>

#include "host/ArkApi.h"

namespace hosts {

struct AllocatorCounts {
  int mallocs = 0;
  int frees = 0;
};

// Makes the calling thread the game thread: the one that plays the game,
// connecting, starting and letting go of players, and the only one on which
// the host's request service may call the plugin's completion handlers.
// Until a thread has called this, no thread is the game thread.
void BecomeGameThread();

// Whether the calling thread is the game thread.
bool OnGameThread();

// Creates a controller for player `index` (its Steam ID `steam_id`) and
// connects the player. A player connected with the same Steam ID leaves:
// this is the account's new connection. Returns the controller, which is
// destroyed as soon as its player leaves or is kicked: the game lets a
// player go only on the game thread, where the host calls the plugin's
// handlers too, so a handler never meets a destroyed controller through
// FindPlayerFromSteamId, and a kick that still passes one counts as a
// stale kick.
APlayerController* ConnectPlayer(int index, SteamId steam_id);

// Starts player `index` with `controller` (null for none): the game calls
// "AShooterGameMode.StartNewShooterPlayer" through the detour registry.
void StartPlayer(int index, APlayerController* controller);

// The player leaves; the controller is destroyed. Returns false when the
// player was not connected.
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
