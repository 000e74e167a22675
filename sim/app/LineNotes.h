// What lendwatch-sim says beside the log lines on its console, in its own
// words: a heading before the first line, saying where the answers come
// from, and before the lines of each answer, or of a start, the player they
// are about. The lines themselves stay as the console sink shows them.
#pragma once

#include <chrono>
#include <string>

#include <spdlog/common.h>

#include "sim/app/Scenario.h"

// The sink that prints the notes on stdout. It goes before the console sink
// in the host's list, so that a note comes before the line it is about.
spdlog::sink_ptr MakeLineNotes(const Scenario& scenario, const std::string& scenario_file,
                               std::chrono::milliseconds request_timeout);

// Says which player the game thread starts while the plugin's detour runs,
// until the starting player's lines are over: a line written meanwhile on
// this thread is about that player.
class StartingPlayer {
 public:
  explicit StartingPlayer(int player);
  ~StartingPlayer();
  StartingPlayer(const StartingPlayer&) = delete;
  StartingPlayer& operator=(const StartingPlayer&) = delete;
};
