#include "screening/Whitelist.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace lendwatch {

bool IsOnWhitelist(const nlohmann::json& whitelist, SteamId steam_id) {
  const nlohmann::json id(steam_id);
  // Entries are nearly always unsigned integers, which compare by value
  // alone; only the other kinds need the JSON library's general equality,
  // which costs several times more per entry on a long whitelist.
  const auto equals_id = [steam_id, &id](const nlohmann::json& entry) {
    const auto* value =
        entry.get_ptr<const nlohmann::json::number_unsigned_t*>();
    return value != nullptr ? *value == steam_id : entry == id;
  };
  // An array, the usual whitelist, is walked over its elements directly: the
  // JSON library's own iterator tests the value's kind at every step.
  if (const auto* entries =
          whitelist.get_ptr<const nlohmann::json::array_t*>()) {
    return std::any_of(entries->begin(), entries->end(), equals_id);
  }
  return std::any_of(whitelist.begin(), whitelist.end(), equals_id);
}

}  // namespace lendwatch
