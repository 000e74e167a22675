// What a session shows: the summary, the table of players on the console,
// and the report file of one JSON object a line.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Scenario.h"
#include "SimHost.h"

// A request the stand-in received, as the report's "request" event.
nlohmann::json RequestEvent(const standin::ReceivedRequest& request);

// The last line of the report, counted from the events and the host's
// counts. `inactive` says why the plugin was inactive; empty when it was
// not.
nlohmann::json Summarize(const Scenario& scenario,
                         const std::vector<nlohmann::json>& events,
                         const sim::GameCounts& counts, int discarded,
                         const sim::HandlerCalls& handler_calls,
                         const std::string& inactive);

// Prints whether the plugin was inactive, the table of what happened to
// each player, then the summary: first what happened to the players, then
// the host's own figures. An answer that comes `request_timeout` or later
// after its request is none.
void PrintSessionTable(const Scenario& scenario,
                       const std::vector<nlohmann::json>& events,
                       const nlohmann::json& summary,
                       std::chrono::milliseconds request_timeout);

// Writes every event and then the summary, one JSON object a line. Raises
// std::runtime_error when the file cannot be written.
void WriteReport(const std::string& path,
                 const std::vector<nlohmann::json>& events,
                 const nlohmann::json& summary);
