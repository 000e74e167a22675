// The keys of config.json that the plugin reads, each written down once,
// and the plugin's reading of each. Calls no host operation: the admin tool
// links it as well as the plugin, and judges a file by these readers.
//
// Adding a key: a record here, in kConfigKeys, and a reader beside the
// others; the tests of the documents then name each file that must show it.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// One key: what an admin writes, and what the plugin makes of it.
struct ConfigKey {
  std::string_view name;          // matched byte for byte, case-sensitively
  nlohmann::json::value_t kind;   // the JSON kind the plugin expects
  std::string_view type;          // that kind in the admin's words
  // What stands in for an absent key: for a text key the text itself, for
  // another kind the admin's word for it; empty for a key that must be given.
  std::string_view absent;
  std::string_view meaning;       // what the plugin does with the value
};

// The message a kicked player sees when config.json sets no "KickMessage".
inline constexpr char DefaultKickMessage[] =
    "Playing with a familyshared account is not allowed!";

// The records, in a namespace of their own so that their names stay apart
// from those of the code that uses them.
namespace config_key {

inline constexpr ConfigKey kApiKey{
    "APIKey", nlohmann::json::value_t::string, "string", "",
    "Steam Web API key; sent in the request URL (over HTTPS only)"};
inline constexpr ConfigKey kKickMessage{
    "KickMessage", nlohmann::json::value_t::string, "string (UTF-8)",
    DefaultKickMessage, "what a kicked player sees"};
inline constexpr ConfigKey kWhitelist{
    "Whitelist", nlohmann::json::value_t::array,
    "array of Steam IDs as JSON integers", "empty", "players never screened"};

}  // namespace config_key

// Every key the plugin reads, in the order the admin's guide lists them.
inline constexpr ConfigKey kConfigKeys[] = {
    config_key::kApiKey, config_key::kKickMessage, config_key::kWhitelist};

// `config`'s "Whitelist" where it stands, of whatever kind, or null when it
// has none: what the JSON library's value-with-default would copy, the
// absent key's empty array searching like null. Raises the JSON library's
// type error 306 when `config` is not an object.
const nlohmann::json* FindWhitelist(const nlohmann::json& config);

// `config`'s "APIKey" where it stands. Indexing adds a null member when the
// key is absent; a key that is not text (that null too) raises the JSON
// library's type error 302, as reading it into a string does. Requires
// `config` to be an object, as it is once FindWhitelist has succeeded.
const std::string& ReadApiKey(nlohmann::json& config);

// `config`'s "KickMessage" as text, DefaultKickMessage when it has none.
// Raises the JSON library's type error 302 when the key is not text, and 306
// when `config` is not an object.
std::string ReadKickMessage(const nlohmann::json& config);
