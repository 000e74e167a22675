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

// Entered by the game in place of its StartNewShooterPlayer: runs the
// attached join screening for a start with a controller, then calls the
// game's own function with the same arguments.
void StartNewShooterPlayerHook(AShooterGameMode* game_mode,
                               APlayerController* controller, bool flag1,
                               bool flag2, void* value1, void* value2);

// The step the detour runs between its entry and the game's own function:
// given the controller of a start that has one, never waits for a share
// check. An error it raises reaches no further than the detour, which logs
// it and still calls the game's own function.
using JoinScreening = void (*)(APlayerController* controller);

// Makes `screening` the detour's step. The join screening (src/screening)
// attaches itself while the library starts, before the attach notification
// runs Load, so that the lifecycle needs nothing of it; a plugin built
// without it has no step, and its detour passes every start straight
// through.
void AttachJoinScreening(JoinScreening screening) noexcept;

}  // namespace lendwatch
