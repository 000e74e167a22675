// One simulated server session: the plugin loaded into the runtime host,
// the scenario played on a game thread against the Steam Web API stand-in,
// the plugin unloaded, and the report of what happened.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sim/app/Scenario.h"

struct SessionOptions {
  std::string scenario_file;  // what the players do, named in the log's heading
  std::string config_file;  // copied into a fresh server directory...
  std::string server_dir;   // ...unless a server directory is given
  std::string report_file;
  std::string log_file;
  std::string plugin;
};

// A failure of the host itself (loader, stand-in, file system).
class HostFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long the session's request service waits for one share check.
std::chrono::milliseconds RequestTimeout();

// One line for each answer of the scenario that comes later than the
// request time-out, so that the plugin sees no answer for it.
std::vector<std::string> SlowAnswers(const Scenario& scenario);

// Runs the session and prints its log lines and the table of players;
// shows its progress on stderr when it takes longer than a moment. Raises
// HostFailure.
void RunSession(const SessionOptions& options, const Scenario& scenario);
