// The plugin's lifecycle: its logger, its detour on the game's player start,
// and the routines the entry notifications run.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "host/ArkApi.h"

// The holder of the plugin's one logger, "Lendwatch". Empty until Load fills
// it; created on first use, exactly once even when threads race on it.
std::shared_ptr<spdlog::logger>& PluginLog();

// Writes `message` at level error through PluginLog, if it holds a logger.
// Never raises: it reports failures of code that must not fail.
void LogErrorQuietly(std::string_view message) noexcept;

// Writes "<context>: <reason>" as LogErrorQuietly does. When memory for the
// line runs out, writes as much of it as a buffer on the stack holds.
void LogErrorQuietly(std::string_view context, std::string_view reason) noexcept;

// Creates the logger over the host's sinks, reads config.json and installs
// StartNewShooterPlayerHook. Raises whatever a step raises; the steps after
// it then do not run.
void Load();

// Removes the detour, then waits a few seconds at most until the host has
// let go of every share-check handler the plugin handed it; when it has
// not by then, writes an error line saying how many it still holds.
void Unload();

// Unload during process termination: every other thread is already gone,
// so no handler copy can be released any more and nothing is unmapped while
// code runs. Removes the detour and does not wait.
void UnloadAtProcessExit();

// The address through which the game's own StartNewShooterPlayer is called;
// written by the host when it installs the detour.
extern Game::StartNewShooterPlayerFn GameStartNewShooterPlayer;

// Entered by the game in place of its StartNewShooterPlayer: screens the
// joining player, then calls the game's own function with the same arguments.
void StartNewShooterPlayerHook(AShooterGameMode* game_mode,
                               APlayerController* controller, bool flag1,
                               bool flag2, void* value1, void* value2);
