// The game both hosts simulate: its game mode, the table of connected
// players, the game functions the host hands out through GetAddress (the
// hook point's own function, the kick and the counting allocator), and
// IApiUtils. The programs that run a host drive it through these functions,
// which the host library exports as it does its operations.
#pragma once

#include <vector>

#include "host/ArkApi.h"

namespace host_common {

struct AllocatorCounts {
  int mallocs = 0;
  int frees = 0;
};

// Makes the calling thread the game thread: the one that plays the game,
// connecting, starting and letting go of players, and the only one on which
// the host's request service may call the plugin's completion handlers.
// Until a thread has called this, no thread is the game thread.
ARK_API void BecomeGameThread();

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
ARK_API APlayerController* ConnectPlayer(int index, SteamId steam_id);

// Starts player `index` with `controller` (null for none): the game calls
// "AShooterGameMode.StartNewShooterPlayer" through the detour registry.
ARK_API void StartPlayer(int index, APlayerController* controller);

// The player leaves; the controller is destroyed. Returns false when the
// player was not connected.
ARK_API bool DisconnectPlayer(int index);

// How often the game allocator gave out and took back storage.
ARK_API AllocatorCounts CurrentAllocatorCounts();

// The longest single call of the hook point by StartPlayer, in microseconds.
ARK_API double DetourMaxMicroseconds();

// The plugin's own time in each call of the hook point by StartPlayer, in
// order, in microseconds: the call less the time the calling thread spent
// in the host's operations and the game's own functions meanwhile.
ARK_API std::vector<double> PluginMicroseconds();

}  // namespace host_common
