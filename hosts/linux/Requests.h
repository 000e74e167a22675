// The request service (API::Requests): how lendwatch-sim sets it up and
// when it calls the plugin's handlers, and how the plugin loader drops a
// plugin's handlers before unloading it.
#pragma once

#include <chrono>
#include <string>

// Exported from the host library as its operations are.
#include "host/ArkApi.h"

namespace linux_host {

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

// Destroys every handler that plugin `id` handed over and that has not
// been called yet, counting each as discarded: those of running or waiting
// transfers on the request service's thread, those of finished requests
// waiting for the game thread on the calling thread once no delivery is
// under way. Refuses the plugin's requests from now on. Returns once no
// handler of the plugin is held or running.
void DiscardHandlersOf(int id);

}  // namespace linux_host
