// The paths a session reads and writes, checked before anything runs, so
// that a bad one is bad input and never a failure after the whole session.
#pragma once

#include <optional>
#include <string>

#include "sim/app/Session.h"

// The first fault among the session's paths, as one line naming the file,
// if there is one: a config file that is a folder or cannot be read, a
// plugin that does not exist, a --report or --log file that is a folder or
// whose folder does not exist. Creates nothing.
std::optional<std::string> BadRunPath(const SessionOptions& session);
