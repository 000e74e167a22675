// The substitute host's own controls: what the game-server program uses to
// set up players, play the game, deliver share-check answers and read what
// happened. The plugin never sees these; it calls only the operations of
// host/ArkApi.h, which version.dll defines as well.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The controls are exported from version.dll as its operations are.
#include "host/ArkApi.h"

namespace substitute {

// ---- The run's report ----

// Appends one event to the report, in the order things happen. Every host
// operation the plugin calls records one. Thread-safe.
ARK_API void RecordEvent(nlohmann::json event);

// Writes every event recorded so far to `path`, one JSON object a line.
// Returns false when the file cannot be written.
ARK_API bool WriteReport(const std::string& path);

// ---- The game ----

// Makes the calling thread the game thread, the one that connects, starts
// and lets go of players, and on which the request service calls the
// plugin's handlers. Call it on that thread before the first player.
ARK_API void BecomeGameThread();

struct GameCounts {
  int mallocs = 0;
  int frees = 0;
};

// Creates a controller for player `index` with `steam_id` and connects the
// player. Returns the controller, which is destroyed as soon as the player
// leaves or is kicked; no later controller gets its address.
ARK_API APlayerController* ConnectPlayer(int index, SteamId steam_id);

// The player leaves. Returns false when the player was not connected.
ARK_API bool DisconnectPlayer(int index);

// The game starts player `index` with `controller` (null for none) through
// the hook point of "AShooterGameMode.StartNewShooterPlayer": the detour
// while one is installed, the game's own function otherwise.
ARK_API void StartPlayer(int index, APlayerController* controller);

// How often the game allocator gave out and took back storage.
ARK_API GameCounts CurrentGameCounts();

// ---- The request service ----

// Every later request whose URL names `steam_id` is answered with
// `success` and `body`. A request for any other Steam ID is answered as
// one that got no response (success false, empty body).
ARK_API void SetAnswer(SteamId steam_id, bool success, std::string body);

// Answers every request taken so far: calls each handler on the calling
// thread, the game thread, and lets go of it. With no request waiting, it
// takes no lock and allocates nothing.
ARK_API void DeliverAnswers();

struct HandlerCalls {
  int called = 0;
  int off_game_thread = 0;  // on a thread other than the game thread
};

// How many handlers DeliverAnswers has called, and how many of them on a
// thread other than the game thread (BecomeGameThread).
ARK_API HandlerCalls CountedHandlerCalls();

// Destroys, uncalled, the handlers of every request not answered yet, as the
// host does before it unloads the plugin that handed them over. Returns how
// many there were.
ARK_API int DiscardPendingRequests();

// ---- Process exit ----

// From now on, the host writes to `path`, at its own process-detach
// notification (which comes after the plugin's), one JSON line with the
// milliseconds since this call and whether the process was terminating.
ARK_API void TimeExitInto(const std::string& path);

// ---- Log sinks ----

// Writes `message` at level info as a line of the host's own (logger
// "ArkApi") through every sink of the host's list, with the formatter each
// sink has now.
ARK_API void WriteHostLine(const std::string& message);

}  // namespace substitute
