// Conversions between the game's UTF-16 text and UTF-8.
#pragma once

#include <string>

struct GameString;

namespace host_common {

// The text of `message` as UTF-8, from its units in use before the
// terminating zero; "(not UTF-16)" when they are no valid UTF-16.
std::string MessageText(const GameString& message);

// Whether the unit after the text of `message` is the terminating zero.
bool IsTerminated(const GameString& message);

}  // namespace host_common
