// How both hosts' request services finish a request: the plugin's
// completion handler is called once and let go of right after, and the
// call is counted with the thread it was made on.
#pragma once

#include <string>

#include "host/ArkApi.h"
#include "host/SteamId.h"

namespace host_common {

// Calls `handler` with the answer to the request about `steam_id` (the
// Steam ID its URL asks about, SteamIdNumber), then empties
// it, so that the plugin's closure is destroyed before this returns. An error the handler raises is
// not caught: it ends the service's thread, and with it the process, as on
// a server whose request service does not expect its handlers to raise.
//
// Our hosts declare that they call handlers on the game thread only
// (OnGameThread); every call made elsewhere is counted, so that the
// session's report shows whether the host kept its word.
void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body, SteamId steam_id);

// The request whose handler runs on the calling thread: the Steam ID it
// asks about, and the call's number (the first call is 1); 0 and 0 outside
// CallAndRelease. A log sink tells by it which answer a line is about. A
// number, not the URL, so that no text is kept per answer for it.
struct AnsweredRequest {
  SteamId steam_id = 0;
  int call = 0;
};
ARK_API AnsweredRequest RequestAnswered();

struct HandlerCalls {
  int called = 0;
  int off_game_thread = 0;
};

// The calls of CallAndRelease so far, and how many of them were made on a
// thread other than the game thread.
ARK_API HandlerCalls CountedHandlerCalls();

}  // namespace host_common
