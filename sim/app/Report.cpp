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

bool IsAbout(const json& event, const char* kind, int player) {
  return event["event"] == kind && event["player"] == player;
}

// What became of one player, from the events that name it.
std::string Outcome(const std::vector<json>& events, int player,
                    bool controller) {
  std::string outcome = controller ? "stayed" : "started without a controller";
  for (const json& event : events) {
    if (IsAbout(event, "kick", player)) {
      outcome = "kicked: " + event["message"].get<std::string>();
    } else if (IsAbout(event, "left", player)) {
      outcome = "left";
    } else if (IsAbout(event, "stale_kick", player)) {
      return "KICKED AFTER LEAVING";
    }
  }
  return outcome;
}

bool Any(const std::vector<json>& events, const char* kind, int player) {
  return std::any_of(events.begin(), events.end(), [&](const json& event) {
    return IsAbout(event, kind, player);
  });
}

}  // namespace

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
  for (std::size_t i = 0; i < scenario.players.size(); ++i) {
    const int player = static_cast<int>(i);
    const ScenarioPlayer& planned = scenario.players[i];
    fmt::print("{:<7} {:<20} {:<11} {:<8} {}\n", player, planned.steam_id,
               planned.controller ? "yes" : "no",
               Any(events, "request", player) ? "yes" : "no",
               Outcome(events, player, planned.controller));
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
