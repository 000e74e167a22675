// The plugin's lifecycle: its logger, its detour on the game's player start,
// and the routines the entry notifications run.
#pragma once

#include <chrono>

#include "host/ArkApi.h"

namespace lendwatch {

// Creates the logger over the host's sinks, reads config.json and installs
// StartNewShooterPlayerHook. Raises whatever a step raises; the steps after
// it then do not run.
void Load();

// Removes the detour, then waits a few seconds at most (kUnloadWaitBound)
// until the host has let go of every share-check handler the plugin handed
// it; when it has not by then, writes an error line saying how many it
// still holds.
void Unload();

// Unload with a wait of at most `bound`: Unload runs it with
// kUnloadWaitBound, the tests with a short bound.
void UnloadWaitingAtMost(std::chrono::milliseconds bound);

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

// The step the detour runs between its entry and the game's own function,
// declared here by the detour and defined by the join screening
// (src/screening/Screening.cpp), so that the lifecycle builds on nothing of
// the screening. Screens one player start: nothing for a null controller or
// a whitelisted Steam ID, otherwise one share-check request handed to the
// host. Never waits for the answer. Raises the JSON library's type errors
// when Config is not an object or has no textual "APIKey", and whatever the
// host raises.
void ScreenJoiningPlayer(APlayerController* controller);

}  // namespace lendwatch
