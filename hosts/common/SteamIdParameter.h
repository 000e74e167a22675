// The Steam ID a share-check URL asks about, as the hosts and the simulator
// read it from the request.
#pragma once

#include <string>
#include <string_view>

namespace host_common {

// The decimal text of the URL's "steamid" parameter, or an empty text.
inline std::string SteamIdParameter(std::string_view url) {
  constexpr std::string_view key = "steamid=";
  const auto begin = url.find(key);
  if (begin == std::string_view::npos) {
    return {};
  }
  const auto value = begin + key.size();
  return std::string(url.substr(value, url.find('&', value) - value));
}

}  // namespace host_common
