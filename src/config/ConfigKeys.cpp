#include "config/ConfigKeys.h"

#include <fmt/format.h>

namespace lendwatch {

const nlohmann::json* FindWhitelist(const nlohmann::json& config) {
  if (!config.is_object()) {
    throw nlohmann::json::type_error::create(
        306, fmt::format("cannot use value() with {}", config.type_name()),
        &config);
  }
  const auto member = config.find(config_key::kWhitelist.name);
  return member == config.end() ? nullptr : &*member;
}

const std::string& ReadApiKey(nlohmann::json& config) {
  // Indexed by a std::string, the map's own key type: the map then looks the
  // key up before it makes a node, which it does not for a string_view.
  const nlohmann::json& key = config[std::string(config_key::kApiKey.name)];
  if (const auto* text = key.get_ptr<const std::string*>()) {
    return *text;
  }
  throw nlohmann::json::type_error::create(
      302, fmt::format("type must be string, but is {}", key.type_name()),
      &key);
}

std::string ReadKickMessage(const nlohmann::json& config) {
  const ConfigKey& key = config_key::kKickMessage;
  return config.value(key.name, std::string(*key.absent));
}

}  // namespace lendwatch
