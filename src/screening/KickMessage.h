// The kick message's default, which the plugin and the admin tool both
// fall back on.
#pragma once

// The message a kicked player sees when config.json sets no "KickMessage".
inline constexpr char DefaultKickMessage[] =
    "Playing with a familyshared account is not allowed!";
