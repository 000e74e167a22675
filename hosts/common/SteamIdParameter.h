// The Steam ID a share-check URL asks about, as the hosts and the simulator
// read it from the request.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "host/SteamId.h"

namespace host_common {

// The decimal text of the URL's "steamid" parameter, or an empty text.
inline std::string_view SteamIdText(std::string_view url) {
  constexpr std::string_view key = "steamid=";
  const auto begin = url.find(key);
  if (begin == std::string_view::npos) {
    return {};
  }
  const auto value = begin + key.size();
  return url.substr(value, url.find('&', value) - value);
}

inline std::string SteamIdParameter(std::string_view url) {
  return std::string(SteamIdText(url));
}

// The URL's "steamid" parameter as a number; 0 when it is none.
inline SteamId SteamIdNumber(std::string_view url) {
  const std::string_view text = SteamIdText(url);
  SteamId steam_id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), steam_id);
  return error == std::errc() && end == text.data() + text.size() ? steam_id : 0;
}

}  // namespace host_common
