// The scenario file of a simulated session: which players start, how the
// stand-in answers their share checks, and when the plugin is unloaded.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "SimHost.h"
#include "StandIn.h"
#include "host/ArkApi.h"

struct ScenarioPlayer {
  SteamId steam_id = 0;
  bool controller = true;
  standin::Answer answer;
  bool leaves_before_answer = false;
};

enum class UnloadMoment { kAfterAnswers, kWhilePending };

struct Scenario {
  std::vector<ScenarioPlayer> players;
  UnloadMoment unload = UnloadMoment::kAfterAnswers;
  // The host's own promise, or a host that breaks it to show what that
  // costs the plugin.
  sim::HandlerThread handler_thread = sim::HandlerThread::kGame;
};

// A scenario file that cannot be used; what() names the file and the fault.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Scenario ReadScenario(const std::string& path);
