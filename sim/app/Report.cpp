#include "Report.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

namespace {

using nlohmann::json;

// Log lines may carry a body that is not UTF-8: replace, never raise.
std::string OneLine(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

int CountEvents(const std::vector<json>& events, const char* kind) {
  return static_cast<int>(std::count_if(
      events.begin(), events.end(),
      [kind](const json& event) { return event["event"] == kind; }));
}

constexpr const char* kKickedAfterLeaving = "KICKED AFTER LEAVING";

struct PlayerRow {
  bool checked = false;
  std::string outcome;
};

// What became of each player, in one pass over the events: checked when a
// request named the player, and the last kick or departure, unless a kick
// after leaving, which must never happen, stands out above everything.
std::vector<PlayerRow> PlayerRows(const Scenario& scenario,
                                  const std::vector<json>& events) {
  std::vector<PlayerRow> rows;
  for (const ScenarioPlayer& player : scenario.players) {
    rows.push_back(PlayerRow{
        .outcome = player.controller ? "stayed" : "started without a controller"});
  }
  for (const json& event : events) {
    const auto player = event.find("player");
    if (player == event.end() || !player->is_number_integer()) {
      continue;  // an event about no player, or about one not found
    }
    PlayerRow& row = rows.at(player->get<std::size_t>());
    const json& kind = event["event"];
    if (kind == "request") {
      row.checked = true;
    } else if (row.outcome == kKickedAfterLeaving) {
      continue;
    } else if (kind == "kick") {
      row.outcome = "kicked: " + event["message"].get<std::string>();
    } else if (kind == "left") {
      row.outcome = "left";
    } else if (kind == "stale_kick") {
      row.outcome = kKickedAfterLeaving;
    }
  }
  return rows;
}

}  // namespace

json RequestEvent(const standin::ReceivedRequest& request) {
  return {{"event", "request"},
          {"player", request.player ? json(*request.player) : json()},
          {"scheme", "https"},
          {"host", request.host},
          {"target", request.target}};
}

json Summarize(const Scenario& scenario, const std::vector<json>& events,
               const sim::GameCounts& counts, int discarded) {
  return {{"event", "summary"},
          {"players", scenario.players.size()},
          {"starts", CountEvents(events, "start")},
          {"requests", CountEvents(events, "request")},
          {"kicks", CountEvents(events, "kick")},
          {"stale_kicks", CountEvents(events, "stale_kick")},
          {"log_lines", CountEvents(events, "log")},
          {"game_mallocs", counts.mallocs},
          {"game_frees", counts.frees},
          {"handlers_discarded_after_unload", discarded},
          {"detour_max_us", counts.detour_max_us}};
}

void PrintSessionTable(const Scenario& scenario, const std::vector<json>& events,
                       const json& summary) {
  fmt::print("\n{:<7} {:<20} {:<11} {:<8} {}\n", "Player", "Steam ID",
             "Controller", "Checked", "Outcome");
  const std::vector<PlayerRow> rows = PlayerRows(scenario, events);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ScenarioPlayer& planned = scenario.players[i];
    fmt::print("{:<7} {:<20} {:<11} {:<8} {}\n", i, planned.steam_id,
               planned.controller ? "yes" : "no", rows[i].checked ? "yes" : "no",
               rows[i].outcome);
  }
  const auto count = [&summary](const char* key, const char* one,
                                 const char* many) {
    const int n = summary[key].get<int>();
    return fmt::format("{} {}", n, n == 1 ? one : many);
  };
  fmt::print(
      "\n{}, {}, {}, {}, {}, {}; game memory: {} taken, {} freed; {} "
      "discarded after unload; longest hook call {:.1f} us\n",
      count("players", "player", "players"), count("starts", "start", "starts"),
      count("requests", "share check", "share checks"),
      count("kicks", "kick", "kicks"),
      count("stale_kicks", "stale kick", "stale kicks"),
      count("log_lines", "log line", "log lines"),
      count("game_mallocs", "block", "blocks"),
      summary["game_frees"].get<int>(),
      count("handlers_discarded_after_unload", "handler", "handlers"),
      summary["detour_max_us"].get<double>());
}

void WriteReport(const std::string& path, const std::vector<json>& events,
                 const json& summary) {
  std::ofstream file(path);
  for (const json& event : events) {
    file << OneLine(event) << '\n';
  }
  file << OneLine(summary) << '\n';
  if (!file) {
    throw std::runtime_error("cannot write the report to " + path);
  }
}
