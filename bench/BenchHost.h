// A host for benchmarks: defines every operation of host/ArkApi.h so that it
// costs next to nothing, and counts the game allocator's blocks. The request
// service copies each handler, as a host that takes a request must, then
// refuses the request and drops the copy, so that it never calls a handler
// and still keeps the contract. The locks its sinks and its request service
// take are counted as the host's (bench/LockCounter.h); its other
// operations take none.
#pragma once

#include <cstdint>
#include <filesystem>

#include "host/ArkApi.h"

namespace bench {

// A controller of the benchmark game; its address is what the plugin sees.
struct Player : APlayerController {
  explicit Player(SteamId steam_id) : steam_id(steam_id) {}
  SteamId steam_id;
};

// The one connected player: FindPlayerFromSteamId answers it for its own
// Steam ID, so a lender answer for it leads to a kick.
void Connect(Player* player);

// The directory GetCurrentDir reports.
void SetCurrentDir(const std::filesystem::path& dir);

// The host's log sinks: the null sink, as at start, or a file sink that
// writes to `path` as a server's log file. The plugin takes the sinks when it
// loads.
void LogToNothing();
void LogToFile(const std::filesystem::path& path);

// The game's own StartNewShooterPlayer: does nothing.
void GameStart(AShooterGameMode* game_mode, APlayerController* controller,
               bool flag1, bool flag2, void* value1, void* value2);

// Calls of the benchmark game so far.
struct GameCounts {
  std::uint64_t starts = 0;
  std::uint64_t kicks = 0;
  std::uint64_t requests = 0;  // well-formed share-check requests
  std::uint64_t mallocs = 0;
  std::uint64_t frees = 0;
};
const GameCounts& Counts();

}  // namespace bench
