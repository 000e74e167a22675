#include "Session.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Report.h"
#include "ServerDir.h"
#include "SimHost.h"
#include "StandIn.h"
#include "screening/Screening.h"

namespace {

using nlohmann::json;

// How long a session waits for its share checks; each request times out
// well before this, so it is only reached when the host itself is stuck.
constexpr std::chrono::seconds kAnswersBound{60};

// The answers the stand-in gives, in the order of the players who can
// request one (players without a controller are never screened). A player
// who leaves before the answer, and every player of a session that unloads
// while checks are pending, has a held answer.
std::vector<standin::PlannedAnswer> PlanAnswers(const Scenario& scenario) {
  std::vector<standin::PlannedAnswer> plan;
  for (std::size_t i = 0; i < scenario.players.size(); ++i) {
    const ScenarioPlayer& player = scenario.players[i];
    if (!player.controller) {
      continue;
    }
    plan.push_back(standin::PlannedAnswer{
        .player = static_cast<int>(i),
        .steam_id = player.steam_id,
        .answer = player.answer,
        .held = player.leaves_before_answer ||
                scenario.unload == UnloadMoment::kWhilePending});
  }
  return plan;
}

// Every request answered or timed out; when not even the bound saw that,
// the host itself is stuck and the session has no trustworthy report.
void WaitForAnswers() {
  if (!sim::WaitForRequests(kAnswersBound)) {
    throw HostFailure(fmt::format("share checks still pending after {} s",
                                  kAnswersBound.count()));
  }
}

void RecordRequest(const standin::ReceivedRequest& request) {
  sim::RecordEvent(RequestEvent(request));
}

// The game thread: every player starts in order; a player who leaves
// before the answer leaves right after starting, and only then may the
// stand-in answer that player's check.
void PlayScenario(const Scenario& scenario, standin::StandIn& stand_in) {
  for (std::size_t i = 0; i < scenario.players.size(); ++i) {
    const int index = static_cast<int>(i);
    const ScenarioPlayer& player = scenario.players[i];
    APlayerController* controller =
        player.controller ? sim::ConnectPlayer(index, player.steam_id) : nullptr;
    sim::StartPlayer(index, controller);
    if (player.leaves_before_answer) {
      sim::DisconnectPlayer(index);
      stand_in.Release(index);
    }
  }
}

int LoadPluginOrFail(const std::string& path) {
  try {
    return sim::LoadPlugin(path);
  } catch (const std::runtime_error& error) {
    throw HostFailure(std::string("cannot load the plugin: ") + error.what());
  }
}

void UnloadAndRecord(int plugin) {
  const auto begin = std::chrono::steady_clock::now();
  sim::UnloadPlugin(plugin);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);
  sim::RecordEvent({{"event", "unloaded"}, {"unload_ms", took.count()}});
}

void ShowSession(const SessionOptions& options, const Scenario& scenario) {
  const std::vector<json> events = sim::RecordedEvents();
  const json summary =
      Summarize(scenario, events, sim::CurrentGameCounts(),
                sim::HandlersDiscardedAfterUnload());
  std::fflush(stdout);
  PrintSessionTable(scenario, events, summary);
  if (!options.report_file.empty()) {
    try {
      WriteReport(options.report_file, events, summary);
    } catch (const std::runtime_error& error) {
      throw HostFailure(error.what());
    }
  }
}

void Play(const SessionOptions& options, const Scenario& scenario) {
  standin::StandIn stand_in(SteamWebApiHost, PlanAnswers(scenario), &RecordRequest);
  sim::RequestSettings settings;
  settings.connect_to =
      fmt::format("{}:443:127.0.0.1:{}", SteamWebApiHost, stand_in.port());
  settings.ca_pem = stand_in.ca_pem();
  settings.max_connections = standin::kListenBacklog;
  sim::ConfigureRequests(settings);
  const int plugin = LoadPluginOrFail(options.plugin);
  if (scenario.unload == UnloadMoment::kWhilePending) {
    // The plugin's unload removes its detour first thing.
    sim::OnDetourRemoved([&stand_in](const std::string&) { stand_in.ReleaseAll(); });
  }
  std::thread game([&] { PlayScenario(scenario, stand_in); });
  game.join();
  if (scenario.unload == UnloadMoment::kAfterAnswers) {
    WaitForAnswers();
  }
  UnloadAndRecord(plugin);
  sim::OnDetourRemoved(nullptr);
  stand_in.ReleaseAll();
  WaitForAnswers();
  sim::StopRequests();
}

}  // namespace

void RunSession(const SessionOptions& options, const Scenario& scenario) {
  std::optional<FreshServerDir> fresh;
  try {
    if (options.server_dir.empty()) {
      fresh.emplace(options.config_file);
    }
    sim::SetServerDir(fresh ? fresh->path().string() : options.server_dir);
    sim::SetUpLogSinks(options.log_file);
    Play(options, scenario);
  } catch (const HostFailure&) {
    throw;
  } catch (const std::exception& error) {
    throw HostFailure(error.what());
  }
  ShowSession(options, scenario);
}
