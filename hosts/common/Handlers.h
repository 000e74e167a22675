// How both hosts' request services finish a request: the plugin's
// completion handler is called once and let go of right after.
#pragma once

#include <string>

#include "host/ArkApi.h"

namespace hosts {

// Calls `handler` with the answer, then empties it, so that the plugin's
// closure is destroyed before this returns. An error the handler raises is
// not caught: it ends the service's thread, and with it the process, as on
// a server whose request service does not expect its handlers to raise.
void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body);

}  // namespace hosts
