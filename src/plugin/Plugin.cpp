#include "plugin/Plugin.h"

#include <chrono>
#include <exception>
#include <string>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "config/Config.h"
#include "plugin/PendingChecks.h"
#include "plugin/PluginLog.h"

namespace lendwatch {

namespace {

constexpr const char* kStartNewShooterPlayer =
    "AShooterGameMode.StartNewShooterPlayer";

// How long Unload waits for the host to finish with pending share checks.
constexpr std::chrono::seconds kUnloadWaitBound{5};

// The detour's step; none until the join screening attaches itself. Set
// while the library starts, before the detour exists, and only read after.
constinit JoinScreening join_screening = nullptr;

void* DetourAddress() {
  return reinterpret_cast<void*>(&StartNewShooterPlayerHook);
}

// The game expects its call to return normally, so no error of the
// screening may reach it: the player then goes unscreened.
void ScreenWithoutRaising(APlayerController* controller) noexcept {
  try {
    join_screening(controller);
  } catch (const std::exception& error) {
    LogErrorQuietly("Player start not screened", error.what());
  } catch (...) {
    LogErrorQuietly("Player start not screened", "unknown error");
  }
}

// A start to screen: the screening, then the game's own function.
// Never inlined into the detour, so that a start without a controller does
// not pay for what this one keeps across the screening.
[[gnu::noinline]] void ScreenThenStart(AShooterGameMode* game_mode,
                                       APlayerController* controller,
                                       bool flag1, bool flag2, void* value1,
                                       void* value2) {
  ScreenWithoutRaising(controller);
  GameStartNewShooterPlayer(game_mode, controller, flag1, flag2, value1,
                            value2);
}

// Waits for the host to let go of every handler copy; when the bound runs
// out first, says how many the host still holds, since calling or
// destroying one once this library is gone crashes the host.
void AwaitHandlersOrWarn(std::chrono::milliseconds bound) {
  if (WaitForPendingShareChecks(bound)) {
    return;
  }
  const int held = PendingShareCheckCount();
  LogErrorQuietly(
      held == 1
          ? std::string("Unload: 1 share check is still held by the host; it "
                        "must not call it after unloading")
          : fmt::format("Unload: {} share checks are still held by the host; "
                        "it must not call them after unloading",
                        held));
}

}  // namespace

Game::StartNewShooterPlayerFn GameStartNewShooterPlayer = nullptr;

void AttachJoinScreening(JoinScreening screening) noexcept {
  join_screening = screening;
}

void Load() {
  StopIgnoringAnswers();
  auto& holder = PluginLog();
  auto& sinks = GetLogSinks();
  auto logger =
      std::make_shared<spdlog::logger>("Lendwatch", sinks.begin(), sinks.end());
  holder = logger;
  // Each sink builds its own formatter (a sink's default time is local), so
  // that the formatters in the host's sinks are the host's code and outlive
  // this library. The logger's set_pattern would build them here.
  for (const spdlog::sink_ptr& sink : logger->sinks()) {
    sink->set_pattern("%D %R [%n][%l] %v");
  }
  logger->flush_on(spdlog::level::info);
  ReadConfig();
  ArkApi::GetHooks().InstallDetour(
      kStartNewShooterPlayer, DetourAddress(),
      reinterpret_cast<void**>(&GameStartNewShooterPlayer));
}

void Unload() { UnloadWaitingAtMost(kUnloadWaitBound); }

void UnloadWaitingAtMost(std::chrono::milliseconds bound) {
  StartIgnoringAnswers();
  // The host's handler copies run code of this library whatever became of
  // the detour, so the wait happens also when the removal raises.
  try {
    ArkApi::GetHooks().RemoveDetour(kStartNewShooterPlayer, DetourAddress());
  } catch (...) {
    AwaitHandlersOrWarn(bound);
    throw;
  }
  AwaitHandlersOrWarn(bound);
}

void UnloadAtProcessExit() {
  StartIgnoringAnswers();
  ArkApi::GetHooks().RemoveDetour(kStartNewShooterPlayer, DetourAddress());
}

void StartNewShooterPlayerHook(AShooterGameMode* game_mode,
                               APlayerController* controller, bool flag1,
                               bool flag2, void* value1, void* value2) {
  // The screening does nothing without a controller: such a start, and
  // every start when no screening is attached, jumps straight to the game's
  // own function.
  if (controller == nullptr || join_screening == nullptr) {
    GameStartNewShooterPlayer(game_mode, controller, flag1, flag2, value1,
                              value2);
    return;
  }
  ScreenThenStart(game_mode, controller, flag1, flag2, value1, value2);
}

}  // namespace lendwatch
