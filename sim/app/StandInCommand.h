// lendwatch-sim stand-in: the Steam Web API stand-in on its own, for
// pointing `ask` (or any client) at it.
#pragma once

#include <string>

#include "sim/app/Scenario.h"

// Writes the throw-away CA to `ca_out`, prints "listening on
// 127.0.0.1:PORT", then serves the scenario's answers (printing each
// request as a JSON line) until standard input ends.
void ServeStandIn(const Scenario& scenario, const std::string& ca_out);
