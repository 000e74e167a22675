// Where the share check goes: the Steam Web API's host and the request's URL,
// which the plugin and the admin tool both send.
#pragma once

#ifndef LENDWATCH_STEAM_WEB_API_HOST
#error "LENDWATCH_STEAM_WEB_API_HOST comes from the build (lendwatch_options)"
#endif

namespace lendwatch {

// The Steam Web API's host name, fixed when the plugin is built.
inline constexpr char SteamWebApiHost[] = LENDWATCH_STEAM_WEB_API_HOST;

// The share-check request; the placeholders take the API key and the Steam
// ID. HTTPS, since the URL carries the API key.
inline constexpr char ShareCheckUrlTemplate[] =
    "https://" LENDWATCH_STEAM_WEB_API_HOST
    "/IPlayerService/IsPlayingSharedGame/v0001/"
    "?key={}&steamid={}&appid_playing=346110&format=json";

}  // namespace lendwatch
