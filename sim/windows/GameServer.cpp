// A small game server for the Windows build. It runs with the substitute
// host version.dll as its host library, loads the plugin from its folder
// below the current directory with LoadLibrary, as the ArkApi host does,
// plays one fixed round of player starts through the hook point, delivers
// the share-check answers and unloads the plugin with FreeLibrary. What
// happened is written as JSON lines to the file named by its first argument.
// Its main thread is the game thread: it starts the players and delivers the
// answers, and the report says how many handlers were called off it.
//
// With "--exit-with-pending-check TIMING", it instead starts one player and
// exits at once, without FreeLibrary, while that player's share check is
// still pending; the host writes to TIMING how long the exit took.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library headers define it too
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "hosts/common/Game.h"
#include "hosts/common/Handlers.h"
#include "hosts/common/EventLog.h"
#include "hosts/windows/Exit.h"
#include "hosts/windows/LogSinks.h"
#include "hosts/windows/EventFile.h"
#include "hosts/windows/Requests.h"

namespace {

constexpr wchar_t kPluginPath[] = L"ArkApi\\Plugins\\Lendwatch\\Lendwatch.dll";
constexpr wchar_t kPluginModule[] = L"Lendwatch.dll";
constexpr const char* kStartNewShooterPlayer =
    "AShooterGameMode.StartNewShooterPlayer";

// A player of the round, and what the round does with them:
//   "lent": the answer names a lender;
//   "lent_deep": the answer names a lender beside a member nested 90,000
//     deep, read on the game thread, whose stack is 1 MiB;
//   "whitelisted": on the whitelist of the config.json the run lays out;
//   "clean": the answer names no lender;
//   "left": the answer names a lender, but the player leaves before it
//     arrives;
//   "stale": started with the controller of a session that already ended,
//     whose Steam ID the host cannot tell (the host raises);
//   "no_controller": started without a controller.
struct Player {
  int index;
  SteamId steam_id;
  std::string_view role;
};

constexpr Player kPlayers[] = {
    {1, 76561198000000001, "lent"},  {2, 76561198000000002, "whitelisted"},
    {3, 76561198000000003, "clean"}, {4, 76561198000000004, "left"},
    {5, 76561198000000005, "stale"}, {6, 0, "no_controller"},
    {7, 76561198000000007, "lent_deep"},
};

constexpr char kLentAnswer[] =
    R"({"response":{"lender_steamid":"76561198000000999"}})";
constexpr char kCleanAnswer[] = R"({"response":{"lender_steamid":"0"}})";

// The lent answer with a member nested `depth` deep before the lender.
std::string DeepLentAnswer(std::size_t depth) {
  return R"({"response":{"x":)" + std::string(depth, '[') +
         std::string(depth, ']') + R"(,"lender_steamid":"76561198000000999"}})";
}

APlayerController* controllers[std::size(kPlayers)] = {};

void Mark(const char* event, nlohmann::json fields = nlohmann::json::object()) {
  fields["event"] = event;
  host_common::RecordEvent(std::move(fields));
}

bool Detoured() {
  return ArkApi::GetHooks().IsDetoured(kStartNewShooterPlayer);
}

void SetUpPlayers() {
  for (std::size_t i = 0; i < std::size(kPlayers); ++i) {
    const Player& player = kPlayers[i];
    Mark("player", {{"player", player.index},
                    {"steamid", std::to_string(player.steam_id)},
                    {"role", player.role}});
    if (player.role != "no_controller") {
      controllers[i] = host_common::ConnectPlayer(player.index, player.steam_id);
    }
    if (player.role == "lent" || player.role == "left") {
      windows_host::SetAnswer(player.steam_id, true, kLentAnswer);
    } else if (player.role == "lent_deep") {
      windows_host::SetAnswer(player.steam_id, true, DeepLentAnswer(90000));
    } else if (player.role == "clean") {
      windows_host::SetAnswer(player.steam_id, true, kCleanAnswer);
    } else if (player.role == "stale") {
      host_common::DisconnectPlayer(player.index);
    }
  }
}

HMODULE LoadPlugin() {
  Mark("loading_plugin");
  HMODULE plugin = LoadLibraryW(kPluginPath);
  Mark("plugin_loaded", {{"ok", plugin != nullptr},
                         {"error", plugin ? 0 : GetLastError()},
                         {"detoured", Detoured()}});
  return plugin;
}

DWORD WINAPI IdleThread(LPVOID /*unused*/) { return 0; }

// A thread of the game process begins and ends: the loader delivers thread
// attach and detach to every library loaded, the plugin included.
void RunIdleThread() {
  Mark("thread_starting");
  HANDLE thread = CreateThread(nullptr, 0, IdleThread, nullptr, 0, nullptr);
  const bool ended =
      thread != nullptr && WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
  if (thread != nullptr) {
    CloseHandle(thread);
  }
  Mark("thread_ended", {{"ok", ended}, {"detoured", Detoured()}});
}

void PlayRound() {
  for (std::size_t i = 0; i < std::size(kPlayers); ++i) {
    host_common::StartPlayer(kPlayers[i].index, controllers[i]);
  }
  for (const Player& player : kPlayers) {
    if (player.role == "left") {
      host_common::DisconnectPlayer(player.index);
    }
  }
  Mark("delivering_answers");
  windows_host::DeliverAnswers();
}

// The host lets go of the plugin's pending checks while its code is still
// there; after FreeLibrary it writes a line of its own through the sinks
// the plugin's logger shared.
void UnloadPlugin(HMODULE plugin) {
  const int discarded = windows_host::DiscardPendingRequests();
  Mark("freeing_plugin", {{"discarded", discarded}});
  const bool freed = FreeLibrary(plugin) != 0;
  Mark("plugin_freed", {{"ok", freed},
                        {"module_gone", GetModuleHandleW(kPluginModule) == nullptr},
                        {"detoured", Detoured()}});
  windows_host::WriteHostLine("Plugin unloaded");
}

// Where the round's one "clean" player is in kPlayers.
std::size_t CleanPlayer() {
  return std::size_t(std::ranges::find(kPlayers, "clean", &Player::role) -
                     std::begin(kPlayers));
}

// The game goes on without the plugin: a start now reaches the game's own
// function directly.
void StartAfterUnload() {
  const std::size_t clean = CleanPlayer();
  Mark("start_after_unload", {{"player", kPlayers[clean].index}});
  host_common::StartPlayer(kPlayers[clean].index, controllers[clean]);
}

// The clean player starts; the answer is never delivered.
void StartWithPendingCheck() {
  const std::size_t clean = CleanPlayer();
  host_common::StartPlayer(kPlayers[clean].index, controllers[clean]);
}

int ExitWithPendingCheck(const char* report, const char* timing) {
  host_common::BecomeGameThread();
  SetUpPlayers();
  HMODULE plugin = LoadPlugin();
  if (plugin != nullptr) {
    StartWithPendingCheck();
  }
  Mark("exiting");
  if (!windows_host::WriteEventFile(report)) {
    std::fprintf(stderr, "GameServer: cannot write %s\n", report);
    return 1;
  }
  windows_host::TimeExitInto(timing);
  return plugin != nullptr ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[2]) == "--exit-with-pending-check") {
    return ExitWithPendingCheck(argv[1], argv[3]);
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: GameServer REPORT.jsonl "
                 "[--exit-with-pending-check TIMING.jsonl]\n");
    return 2;
  }
  host_common::BecomeGameThread();
  SetUpPlayers();
  HMODULE plugin = LoadPlugin();
  if (plugin != nullptr) {
    RunIdleThread();
    PlayRound();
    UnloadPlugin(plugin);
    StartAfterUnload();
  }
  const host_common::AllocatorCounts counts = host_common::CurrentAllocatorCounts();
  Mark("allocator", {{"mallocs", counts.mallocs}, {"frees", counts.frees}});
  const host_common::HandlerCalls calls = host_common::CountedHandlerCalls();
  Mark("handler_calls", {{"called", calls.called},
                         {"off_game_thread", calls.off_game_thread}});
  if (!windows_host::WriteEventFile(argv[1])) {
    std::fprintf(stderr, "GameServer: cannot write %s\n", argv[1]);
    return 1;
  }
  return plugin != nullptr ? 0 : 1;
}
