// How both hosts' request services finish a request: the plugin's
// completion handler is called once and let go of right after, and the
// call is counted with the thread it was made on.
#pragma once

#include <string>

#include "host/ArkApi.h"

namespace hosts {

// Calls `handler` with the answer, then empties it, so that the plugin's
// closure is destroyed before this returns. An error the handler raises is
// not caught: it ends the service's thread, and with it the process, as on
// a server whose request service does not expect its handlers to raise.
//
// Our hosts declare that they call handlers on the game thread only
// (OnGameThread); every call made elsewhere is counted, so that the
// session's report shows whether the host kept its word.
void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body);

struct HandlerCalls {
  int called = 0;
  int off_game_thread = 0;
};

// The calls of CallAndRelease so far, and how many of them were made on a
// thread other than the game thread.
HandlerCalls CountedHandlerCalls();

}  // namespace hosts
