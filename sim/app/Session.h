// One simulated server session: the plugin loaded into the runtime host,
// the scenario played on a game thread against the Steam Web API stand-in,
// the plugin unloaded, and the report of what happened.
#pragma once

#include <string>

#include "Scenario.h"

struct SessionOptions {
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

// Runs the session and prints its log lines and the table of players.
// Raises HostFailure.
void RunSession(const SessionOptions& options, const Scenario& scenario);
