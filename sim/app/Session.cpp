#include "sim/app/Session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "hosts/common/Game.h"
#include "hosts/common/Handlers.h"
#include "hosts/common/OneMebibyteStack.h"
#include "hosts/common/EventLog.h"
#include "hosts/linux/Hooks.h"
#include "hosts/linux/LogSinks.h"
#include "hosts/linux/Plugins.h"
#include "hosts/linux/Requests.h"
#include "hosts/linux/Tools.h"
#include "screening/ShareCheckUrl.h"
#include "sim/app/LineNotes.h"
#include "sim/app/Report.h"
#include "sim/app/ServerDir.h"
#include "sim/standin/StandIn.h"

using lendwatch::SteamWebApiHost;

namespace {

using nlohmann::json;

constexpr const char* kStartNewShooterPlayer =
    "AShooterGameMode.StartNewShooterPlayer";

// A session shows its progress once it has run this long, then this often.
constexpr std::chrono::seconds kQuietStart{2};
constexpr std::chrono::seconds kProgressEvery{1};

linux_host::RequestSettings SessionRequestSettings() { return linux_host::RequestSettings{}; }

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

// How long the share checks of a session can take at most: each request
// ends by its time-out at the latest, and at most `max_connections` run at
// once. A slow answer therefore ends within this; only a stuck host does
// not, and its session has no trustworthy report.
std::chrono::milliseconds AnswersBound(const Scenario& scenario,
                                       const linux_host::RequestSettings& settings) {
  constexpr std::chrono::seconds kMargin{10};
  const std::size_t connections = std::size_t(settings.max_connections);
  const std::size_t rounds =
      (scenario.players.size() + connections - 1) / connections;
  return kMargin + settings.total_timeout * static_cast<long>(rounds);
}

void WaitForAnswers(std::chrono::milliseconds bound) {
  if (!linux_host::WaitForRequests(bound)) {
    throw HostFailure(fmt::format("share checks still pending after {} s",
                                  bound.count() / 1000));
  }
}

// Prints how far the session has come on stderr, once it has run for
// kQuietStart, every kProgressEvery until it ends.
class Progress {
 public:
  Progress(const Scenario& scenario, const std::atomic<int>& started,
           const standin::StandIn& stand_in)
      : players_(scenario.players.size()),
        started_(started),
        stand_in_(stand_in),
        thread_([this] { Run(); }) {}

  ~Progress() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_changed_.notify_all();
    thread_.join();
  }

  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    auto next = std::chrono::steady_clock::now() + kQuietStart;
    while (!ended_changed_.wait_until(lock, next, [this] { return ended_; })) {
      fmt::print(stderr,
                 "lendwatch-sim: {} of {} players started, {} of {} share "
                 "checks answered\n",
                 started_.load(), players_, stand_in_.answered(),
                 stand_in_.received());
      next += kProgressEvery;
    }
  }

  const std::size_t players_;
  const std::atomic<int>& started_;
  const standin::StandIn& stand_in_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread thread_;
};

void RecordRequest(const standin::ReceivedRequest& request) {
  host_common::RecordEvent(RequestEvent(request));
}

// The game thread: every player starts in order; a player who leaves
// before the answer leaves right after starting, and only then may the
// stand-in answer that player's check. Between two starts the game calls
// the handlers of the share checks answered meanwhile, as a game's own
// request service does once a frame.
void PlayScenario(const Scenario& scenario, standin::StandIn& stand_in,
                  std::atomic<int>& started) {
  for (std::size_t i = 0; i < scenario.players.size(); ++i) {
    linux_host::DeliverCompletedRequests();
    const int index = static_cast<int>(i);
    const ScenarioPlayer& player = scenario.players[i];
    APlayerController* controller =
        player.controller ? host_common::ConnectPlayer(index, player.steam_id) : nullptr;
    {
      const StartingPlayer starting(index);
      host_common::StartPlayer(index, controller);
    }
    ++started;
    if (player.leaves_before_answer) {
      host_common::DisconnectPlayer(index);
      stand_in.Release(index);
    }
  }
}

// The game thread's part of a session: the scenario, then, when the
// plugin unloads only after the answers, the answers' handlers.
void PlayGame(const Scenario& scenario, standin::StandIn& stand_in,
              std::atomic<int>& started, std::chrono::milliseconds bound) {
  PlayScenario(scenario, stand_in, started);
  if (scenario.unload == UnloadMoment::kAfterAnswers) {
    WaitForAnswers(bound);
  }
}

// Loads the plugin. Returns its id, or why it is inactive: it cannot be
// loaded, or it installed no detour on the player start.
std::optional<int> LoadPlugin(const std::string& path, std::string& inactive) {
  int plugin = 0;
  try {
    // The loader searches the library path for a name without a slash;
    // the option names a file.
    plugin = linux_host::LoadPlugin(std::filesystem::absolute(path).string());
  } catch (const std::runtime_error& error) {
    inactive = fmt::format("cannot load {}: {}", path, error.what());
    return std::nullopt;
  }
  if (!ArkApi::GetHooks().IsDetoured(kStartNewShooterPlayer)) {
    inactive = fmt::format("{} installed no detour on {}", path,
                           kStartNewShooterPlayer);
  }
  return plugin;
}

void UnloadAndRecord(int plugin) {
  const auto begin = std::chrono::steady_clock::now();
  linux_host::UnloadPlugin(plugin);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);
  host_common::RecordEvent({{"event", "unloaded"}, {"unload_ms", took.count()}});
}

void ShowSession(const SessionOptions& options, const Scenario& scenario,
                 const std::string& inactive) {
  const std::vector<json> events = host_common::RecordedEvents();
  const json summary =
      Summarize(scenario, events,
                GameMeasures{host_common::CurrentAllocatorCounts(),
                             host_common::DetourMaxMicroseconds(),
                             host_common::PluginMicroseconds()},
                linux_host::HandlersDiscardedAfterUnload(),
                 host_common::CountedHandlerCalls(), inactive);
  std::fflush(stdout);
  PrintSessionTable(scenario, events, summary, RequestTimeout());
  if (!options.report_file.empty()) {
    try {
      WriteReport(options.report_file, events, summary);
    } catch (const std::runtime_error& error) {
      throw HostFailure(error.what());
    }
  }
}

// Plays the session; returns why the plugin was inactive, or an empty text.
std::string Play(const SessionOptions& options, const Scenario& scenario) {
  standin::StandIn stand_in(SteamWebApiHost, PlanAnswers(scenario), &RecordRequest);
  linux_host::RequestSettings settings = SessionRequestSettings();
  settings.connect_to =
      fmt::format("{}:443:127.0.0.1:{}", SteamWebApiHost, stand_in.port());
  settings.ca_pem = stand_in.ca_pem();
  settings.max_connections = standin::kListenBacklog;
  settings.handler_thread = scenario.handler_thread;
  linux_host::ConfigureRequests(settings);
  const std::chrono::milliseconds bound = AnswersBound(scenario, settings);
  std::atomic<int> started{0};
  const Progress progress(scenario, started, stand_in);
  std::string inactive;
  const std::optional<int> plugin = LoadPlugin(options.plugin, inactive);
  if (plugin && scenario.unload == UnloadMoment::kWhilePending) {
    // The plugin's unload removes its detour first thing.
    linux_host::OnDetourRemoved([&stand_in](const std::string&) { stand_in.ReleaseAll(); });
  }
  std::exception_ptr game_failure;
  // The game thread, which calls the share-check handlers, has a Windows
  // server thread's stack.
  host_common::RunOnOneMebibyteStack([&] {
    host_common::BecomeGameThread();
    try {
      PlayGame(scenario, stand_in, started, bound);
    } catch (...) {
      game_failure = std::current_exception();
    }
  });
  if (game_failure) {
    std::rethrow_exception(game_failure);
  }
  if (plugin) {
    UnloadAndRecord(*plugin);
  }
  linux_host::OnDetourRemoved(nullptr);
  // The plugin's handlers are gone with it: what is left are transfers
  // without one.
  stand_in.ReleaseAll();
  WaitForAnswers(bound);
  linux_host::StopRequests();
  host_common::RecordEvent({{"event", "connections"},
                            {"cap", settings.max_connections},
                            {"most_at_once", stand_in.most_connections()}});
  return inactive;
}

}  // namespace

std::chrono::milliseconds RequestTimeout() {
  return SessionRequestSettings().total_timeout;
}

std::vector<std::string> SlowAnswers(const Scenario& scenario) {
  std::vector<std::string> slow;
  const std::chrono::milliseconds timeout = RequestTimeout();
  for (std::size_t i = 0; i < scenario.players.size(); ++i) {
    const standin::Answer& answer = scenario.players[i].answer;
    if (answer.delay >= timeout) {
      slow.push_back(fmt::format(
          "players[{}].answer.delay_ms is {}, not below the request time-out "
          "of {} ms: the plugin gets no answer",
          i, answer.delay.count(), timeout.count()));
    }
  }
  return slow;
}

void RunSession(const SessionOptions& options, const Scenario& scenario) {
  std::optional<FreshServerDir> fresh;
  std::string inactive;
  try {
    if (options.server_dir.empty()) {
      fresh.emplace(options.config_file);
    }
    linux_host::SetServerDir(fresh ? fresh->path().string() : options.server_dir);
    linux_host::SetUpLogSinks(options.log_file);
    GetLogSinks().insert(GetLogSinks().begin(),
                         MakeLineNotes(scenario, options.scenario_file, RequestTimeout()));
    inactive = Play(options, scenario);
  } catch (const HostFailure&) {
    throw;
  } catch (const std::exception& error) {
    throw HostFailure(error.what());
  }
  ShowSession(options, scenario, inactive);
  if (const std::string problem = linux_host::LogFileProblem(); !problem.empty()) {
    throw HostFailure(fmt::format("cannot write the log to {}: {}", options.log_file, problem));
  }
}
