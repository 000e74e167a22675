// The request service (API::Requests): the answers the game-server program
// plans, and when their handlers are called.
#pragma once

#include <string>

// Exported from version.dll as its operations are.
#include "host/ArkApi.h"

namespace windows_host {

// Every later request whose URL names `steam_id` is answered with
// `success` and `body`. A request for any other Steam ID is answered as
// one that got no response (success false, empty body).
ARK_API void SetAnswer(SteamId steam_id, bool success, std::string body);

// Answers every request taken so far: calls each handler on the calling
// thread, the game thread, and lets go of it. With no request waiting, it
// takes no lock and allocates nothing.
ARK_API void DeliverAnswers();

// Destroys, uncalled, the handlers of every request not answered yet, as the
// host does before it unloads the plugin that handed them over. Returns how
// many there were.
ARK_API int DiscardPendingRequests();

}  // namespace windows_host
