// The runtime host's own controls: what lendwatch-sim uses to set up a
// server, load and unload plugins, play the game and read what happened.
// The plugin never sees these; it calls only the operations of ArkApi.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The controls are exported from the host library as its operations are.
#include "host/ArkApi.h"

namespace sim {

// ---- Server directory (ArkApi::Tools::GetCurrentDir) ----

ARK_API void SetServerDir(const std::string& dir);

// ---- Request service (API::Requests) ----

// Where the request service calls the plugin's completion handlers.
enum class HandlerThread {
  // Between the game's own work, on the game thread, as this host declares
  // (DeliverCompletedRequests, WaitForRequests).
  kGame,
  // On the service's own thread, as soon as a transfer ends: a host that
  // breaks its own declaration, as one the plugin may meet does. A handler
  // then runs while the game thread lets players go.
  kService,
};

struct RequestSettings {
  // libcurl connect-to entries ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT");
  // empty: connect where the URL says.
  std::string connect_to;
  // Certificate authorities to trust, as PEM text or as a file; both empty:
  // the system's store.
  std::string ca_pem;
  std::string ca_file;
  // At most this many transfers run at once; the others wait their turn.
  int max_connections = 8;
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds total_timeout{4000};
  HandlerThread handler_thread = HandlerThread::kGame;
};

// Starts the service's thread; requests before this are refused. Call it
// before the first request.
ARK_API void ConfigureRequests(const RequestSettings& settings);

// The request service calls a handler only here, on the thread that calls
// this: the game thread, the one thread on which players leave (unless the
// settings say HandlerThread::kService). Calls the handlers of the requests
// finished so far; returns how many. When none has finished, it takes no
// lock and allocates nothing.
ARK_API int DeliverCompletedRequests();

// Delivers the handlers of finished requests on the calling thread, as
// DeliverCompletedRequests does, as they finish, until every request taken
// so far has been completed (its handler called or discarded), or `bound`
// has passed; returns whether all are.
ARK_API bool WaitForRequests(std::chrono::milliseconds bound);

// Completes the requests still running and stops the service's thread.
ARK_API void StopRequests();

// How many handlers were destroyed uncalled because their library was
// being unloaded.
ARK_API int HandlersDiscardedAfterUnload();

struct HandlerCalls {
  int called = 0;
  int off_game_thread = 0;  // on a thread other than the game thread
};

// How many handlers the request service has called, and how many of them
// on a thread other than the game thread (BecomeGameThread).
ARK_API HandlerCalls CountedHandlerCalls();

// ---- Plugins ----

// Loads the plugin library at `path` (its attach notification runs Load).
// Returns an id for UnloadPlugin; raises std::runtime_error when the loader
// fails.
ARK_API int LoadPlugin(const std::string& path);

// Unloads the plugin (its detach notification runs Unload). First the
// handlers it handed over that were not called yet are destroyed uncalled,
// those of finished requests waiting for the game thread included, while
// its code is still there, and its requests refused from then on; then the
// library is unmapped. Never call it from inside a handler.
ARK_API void UnloadPlugin(int id);

// Called with the game function's name whenever a detour is removed (or
// its removal requested), on the thread that asks for it.
ARK_API void OnDetourRemoved(std::function<void(const std::string&)> listener);

// ---- The session's record ----

// Appends one event of the report, in the order things happen. Thread-safe.
ARK_API void RecordEvent(nlohmann::json event);

// Every event recorded so far, in order.
ARK_API std::vector<nlohmann::json> RecordedEvents();

// ---- Log sinks (GetLogSinks) ----

// Fills the host's sink list: the console, a sink that records each
// formatted line as a "log" event, and a file sink when `log_file` is not
// empty.
ARK_API void SetUpLogSinks(const std::string& log_file);

// ---- The simulated game ----

// Makes the calling thread the game thread, the one that connects, starts
// and lets go of players, and on which the request service calls the
// plugin's handlers. Call it on that thread before the first player.
ARK_API void BecomeGameThread();

struct GameCounts {
  int mallocs = 0;
  int frees = 0;
  double detour_max_us = 0;
  // The plugin's own time in each hook call, in order of the starts.
  std::vector<double> plugin_us;
};

// Creates a controller for player `index` (its Steam ID `steam_id`) and
// connects the player. A player connected with the same Steam ID leaves:
// this is the account's new connection. Returns the controller.
ARK_API APlayerController* ConnectPlayer(int index, SteamId steam_id);

// Starts player `index` with `controller` (null for none): the game calls
// "AShooterGameMode.StartNewShooterPlayer" through the detour registry.
ARK_API void StartPlayer(int index, APlayerController* controller);

// The player leaves: the controller is destroyed. Returns false when the
// player was not connected (already kicked).
ARK_API bool DisconnectPlayer(int index);

ARK_API GameCounts CurrentGameCounts();

}  // namespace sim
