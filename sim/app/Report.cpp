#include "sim/app/Report.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "screening/Answer.h"

using lendwatch::IsRefusedAnswer;
using lendwatch::ReadLender;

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

// The start of the plugin's line for a start whose screening raised; the
// game thread logs it before the game's own start runs.
constexpr std::string_view kNotScreened = "Player start not screened";

constexpr const char* kNotScreenedAnswer = "not screened (error)";

struct PlayerRow {
  bool checked = false;
  std::string outcome;
  std::string not_screened = {};  // the plugin's line when screening the start raised
};

// What the plugin makes of a planned answer, read with its own functions.
std::string AnswerKind(const standin::Answer& answer,
                       std::chrono::milliseconds request_timeout) {
  if (answer.fail || answer.delay >= request_timeout) {
    return "no answer";
  }
  if (IsRefusedAnswer(answer.body)) {
    return "key refused";
  }
  try {
    return ReadLender(answer.body) == 0 ? "not lent" : "lent";
  } catch (const std::exception&) {
    return "unreadable";
  }
}

// What the player's share check came to. A session that unloads while
// checks are pending holds every answer until the plugin's detour is gone,
// so the plugin reads none of them.
std::string AnswerColumn(const Scenario& scenario, const ScenarioPlayer& player,
                         const PlayerRow& row, bool plugin_active,
                         std::chrono::milliseconds request_timeout) {
  if (!player.controller) {
    return "no controller";
  }
  if (!row.not_screened.empty()) {
    return kNotScreenedAnswer;
  }
  if (!row.checked) {
    return plugin_active ? "not asked (whitelisted)" : "not asked";
  }
  if (player.leaves_before_answer) {
    return "left first";
  }
  if (scenario.unload == UnloadMoment::kWhilePending) {
    return "unloaded first";
  }
  return AnswerKind(player.answer, request_timeout);
}

// The nearest-rank percentile `rank` (0 to 100) of `sorted`; 0 for none.
double Percentile(const std::vector<double>& sorted, double rank) {
  if (sorted.empty()) {
    return 0;
  }
  const auto at = static_cast<std::size_t>(
      std::ceil(rank / 100 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(at, 1, sorted.size()) - 1];
}

// Times are kept to the nanosecond, as the clock gives them: rounding each
// the same way keeps their order (p99 never above max).
double RoundedMicroseconds(double us) { return std::round(us * 1000) / 1000; }

json PluginTimes(std::vector<double> plugin_us) {
  std::sort(plugin_us.begin(), plugin_us.end());
  return {{"p50", RoundedMicroseconds(Percentile(plugin_us, 50))},
          {"p99", RoundedMicroseconds(Percentile(plugin_us, 99))},
          {"max", RoundedMicroseconds(Percentile(plugin_us, 100))}};
}

bool IsNotScreenedLine(const json& event) {
  const auto message = event.find("message");
  return event["event"] == "log" && message != event.end() && message->is_string() &&
         message->get_ref<const std::string&>().starts_with(kNotScreened);
}

// What became of each player, in one pass over the events: checked when a
// request named the player, not screened when the plugin's line saying so
// came before the player's start (starts run one after another on the game
// thread), and the last kick or departure, unless a kick after leaving,
// which must never happen, stands out above everything.
std::vector<PlayerRow> PlayerRows(const Scenario& scenario,
                                  const std::vector<json>& events) {
  std::vector<PlayerRow> rows;
  for (const ScenarioPlayer& player : scenario.players) {
    rows.push_back(PlayerRow{
        .outcome = player.controller ? "stayed" : "started without a controller"});
  }
  std::string not_screened;  // the line of the start in progress
  for (const json& event : events) {
    if (IsNotScreenedLine(event)) {
      not_screened = event["message"].get<std::string>();
      continue;
    }
    const auto player = event.find("player");
    if (player == event.end() || !player->is_number_integer()) {
      continue;  // an event about no player, or about one not found
    }
    PlayerRow& row = rows.at(player->get<std::size_t>());
    const json& kind = event["event"];
    if (kind == "start") {
      row.not_screened = std::exchange(not_screened, {});
    } else if (kind == "request") {
      row.checked = true;
    } else if (row.outcome == kKickedAfterLeaving) {
      continue;
    } else if (kind == "kick") {
      row.outcome = "kicked: " + event["message"].get<std::string>();
    } else if (kind == "left" && event.contains("reconnected_as")) {
      row.outcome = fmt::format("left: reconnected as player {}",
                                event["reconnected_as"].get<int>());
    } else if (kind == "left") {
      row.outcome = "left";
    } else if (kind == "stale_kick") {
      row.outcome = kKickedAfterLeaving;
    }
  }
  return rows;
}

// After the table, each line that left players unscreened, once, with how
// many it left so.
void PrintNotScreened(const std::vector<PlayerRow>& rows) {
  std::vector<std::pair<std::string, int>> lines;
  for (const PlayerRow& row : rows) {
    if (row.not_screened.empty()) {
      continue;
    }
    const auto seen = std::find_if(lines.begin(), lines.end(), [&row](const auto& line) {
      return line.first == row.not_screened;
    });
    if (seen == lines.end()) {
      lines.emplace_back(row.not_screened, 1);
    } else {
      ++seen->second;
    }
  }
  if (!lines.empty()) {
    fmt::print("\n");
  }
  for (const auto& [line, players] : lines) {
    fmt::print("{}, {} player{}: the plugin logged \"{}\"\n", kNotScreenedAnswer,
               players, players == 1 ? "" : "s", line);
  }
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
               const GameMeasures& measures, int discarded,
               const host_common::HandlerCalls& handler_calls,
               const std::string& inactive) {
  return {{"event", "summary"},
          {"plugin_inactive", inactive.empty() ? json() : json(inactive)},
          {"players", scenario.players.size()},
          {"starts", CountEvents(events, "start")},
          {"requests", CountEvents(events, "request")},
          {"kicks", CountEvents(events, "kick")},
          {"stale_kicks", CountEvents(events, "stale_kick")},
          {"log_lines", CountEvents(events, "log")},
          {"game_mallocs", measures.allocator.mallocs},
          {"game_frees", measures.allocator.frees},
          {"handlers_discarded_after_unload", discarded},
          {"handler_calls", handler_calls.called},
          {"handler_calls_off_game_thread", handler_calls.off_game_thread},
          {"detour_max_us", RoundedMicroseconds(measures.detour_max_us)},
          {"plugin_us", PluginTimes(measures.plugin_us)}};
}

void PrintSessionTable(const Scenario& scenario, const std::vector<json>& events,
                       const json& summary,
                       std::chrono::milliseconds request_timeout) {
  const bool plugin_active = summary["plugin_inactive"].is_null();
  if (!plugin_active) {
    fmt::print("\nplugin inactive: {}\n",
               summary["plugin_inactive"].get<std::string>());
  }
  fmt::print("\n{:<7} {:<20} {:<11} {:<8} {:<25} {}\n", "Player", "Steam ID",
             "Controller", "Checked", "Answer", "Outcome");
  const std::vector<PlayerRow> rows = PlayerRows(scenario, events);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ScenarioPlayer& planned = scenario.players[i];
    fmt::print("{:<7} {:<20} {:<11} {:<8} {:<25} {}\n", i, planned.steam_id,
               planned.controller ? "yes" : "no", rows[i].checked ? "yes" : "no",
               AnswerColumn(scenario, planned, rows[i], plugin_active, request_timeout),
               rows[i].outcome);
  }
  PrintNotScreened(rows);
  const auto count = [&summary](const char* key, const char* one,
                                 const char* many) {
    const int n = summary[key].get<int>();
    return fmt::format("{} {}", n, n == 1 ? one : many);
  };
  fmt::print("\nPlayers: {}, {}, {}, {}, {}, {}\n",
             count("players", "player", "players"),
             count("starts", "start", "starts"),
             count("requests", "share check", "share checks"),
             count("kicks", "kick", "kicks"),
             count("stale_kicks", "stale kick", "stale kicks"),
             count("log_lines", "log line", "log lines"));
  const json& plugin_us = summary["plugin_us"];
  fmt::print(
      "Host: game memory {} taken, {} freed; {} discarded after unload; {} "
      "called, {} off the game thread; longest hook call {:.2f} us; plugin's "
      "own time per start p50 {:.2f} us, p99 {:.2f} us, max {:.2f} us\n",
      count("game_mallocs", "block", "blocks"), summary["game_frees"].get<int>(),
      count("handlers_discarded_after_unload", "handler", "handlers"),
      count("handler_calls", "handler", "handlers"),
      summary["handler_calls_off_game_thread"].get<int>(),
      summary["detour_max_us"].get<double>(), plugin_us["p50"].get<double>(),
      plugin_us["p99"].get<double>(), plugin_us["max"].get<double>());
}

void WriteReport(const std::string& path, const std::vector<json>& events,
                 const json& summary) {
  std::ofstream file(path);
  for (const json& event : events) {
    file << OneLine(event) << '\n';
  }
  file << OneLine(summary) << '\n';
  // A full disk shows only when the buffered lines are written out.
  file.close();
  if (file.fail()) {
    throw std::runtime_error("cannot write the report to " + path);
  }
}
