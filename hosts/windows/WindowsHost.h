// The substitute host's own controls: what the game-server program uses to
// plan and deliver share-check answers, write the report and time its exit;
// it plays the game and records events through the shared game and report
// (hosts/common/Game.h, hosts/common/Report.h). The plugin never sees these; it calls only the operations of
// host/ArkApi.h, which version.dll defines as well.
#pragma once

#include <string>

// The controls are exported from version.dll as its operations are.
#include "host/ArkApi.h"

namespace windows_host {

// ---- The run's report ----

// Writes every event recorded so far to `path`, one JSON object a line.
// Returns false when the file cannot be written.
ARK_API bool WriteReport(const std::string& path);

// ---- The request service ----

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

}  // namespace windows_host
