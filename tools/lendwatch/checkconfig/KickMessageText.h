// "KickMessage": the message as a kicked player sees it.
#pragma once

#include <string>
#include <string_view>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// The kick message as a kicked player sees it, quoted and escaped as the
// tool's lines are, with its length in UTF-16 units, as the game counts
// characters: `message`, well-formed UTF-8 as the JSON reading leaves every
// text, up to its first zero character, where the game's text ends.
std::string ShownKickMessage(std::string_view message);

// The message as the plugin reads it anew at every kick: a warning when a
// kicked player is shown no reason or only part of it (the game's text ends
// at its first zero character, which JSON writes as \u0000), else a note of
// what the player is shown.
void CheckKickMessage(std::string_view message, Findings& findings);

}  // namespace lendwatch::tool
