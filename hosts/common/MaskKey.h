// Request URLs carry the Steam Web API key in their "key" parameter, so the
// hosts' reports and printed lines show a request only in masked form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace host_common {

// `url` (a whole URL or a request target) with the value of each "key"
// query parameter masked: every character but the last four becomes '*',
// and a value shorter than 16 characters is masked whole. The length stays,
// so a reader can still tell that the key went out whole.
inline std::string MaskKey(std::string url) {
  constexpr std::size_t kShownAtLeast = 16;
  constexpr std::size_t kShown = 4;
  const std::size_t query = url.find('?');
  if (query == std::string::npos) {
    return url;
  }
  for (std::size_t at = query + 1; at < url.size();) {
    const std::size_t end = std::min(url.find('&', at), url.size());
    if (url.compare(at, 4, "key=") == 0) {
      const std::size_t value = at + 4;
      const std::size_t length = end - value;
      const std::size_t masked = length >= kShownAtLeast ? length - kShown : length;
      url.replace(value, masked, masked, '*');
    }
    at = end + 1;
  }
  return url;
}

}  // namespace host_common
