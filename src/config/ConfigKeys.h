// The keys of config.json that the plugin reads, each written down once,
// and the plugin's reading of each. Calls no host operation: the admin tool
// links it as well as the plugin, and judges a file by the readers that the
// records name.
//
// Adding a key: its reader beside the others, and a record naming that
// reader, in kConfigKeys; the admin tool judges the key from then on, and the
// tests of the documents name each file that must show it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lendwatch {

// One key: what an admin writes, what the plugin makes of it, and what the
// admin tool tells an admin whose value the plugin cannot read.
struct ConfigKey {
  std::string_view name;          // matched byte for byte, case-sensitively
  nlohmann::json::value_t kind;   // the JSON kind the plugin expects
  std::string_view type;          // that kind in the admin's words
  // What stands in for an absent key: for a text key the text itself, for
  // another kind the admin's word for it; none for a key that must be given.
  std::optional<std::string_view> absent;
  std::string_view meaning;       // what the plugin does with the value
  // The plugin's own reading of the key from an object, Reading<its
  // reader>: it raises, as the reader does, for each value the plugin
  // cannot use (an absent key's too, when the key must be given), and only
  // for those.
  void (*read)(nlohmann::json& config);
  // The admin tool's words when that reading raises: "<name>" is <the
  // value>, not <wanted>, so <refused>; or "<name>" is missing, so
  // <refused>. None for a key whose reading takes every value of an object.
  std::optional<std::string_view> wanted;
  std::string_view refused;
  // What to write instead of a value the plugin cannot use or should not
  // be given.
  std::string_view fix;
  // What to add when the key, which must be given, is missing; empty when
  // `fix` says it.
  std::string_view missing_fix = {};
};

// Where an admin gets a Steam Web API key.
inline constexpr std::string_view kKeyPage = "https://steamcommunity.com/dev/apikey";

// The message a kicked player sees when config.json sets no "KickMessage".
inline constexpr char DefaultKickMessage[] =
    "Playing with a familyshared account is not allowed!";

// `config`'s "Whitelist" where it stands, of whatever kind, found by one
// look-up of the key and not copied, or null when it has none (nobody is
// then whitelisted, as with an empty whitelist). Raises the JSON
// library's type error 306 when `config` is not an object.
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

// A reader as a record holds it: called for what it raises, its result
// dropped.
template <auto reader>
void Reading(nlohmann::json& config) {
  static_cast<void>(reader(config));
}

// The records, in a namespace of their own so that their names stay apart
// from those of the code that uses them.
namespace config_key {

inline constexpr ConfigKey kApiKey{
    "APIKey", nlohmann::json::value_t::string, "string", std::nullopt,
    "Steam Web API key; sent in the request URL (over HTTPS only)",
    Reading<ReadApiKey>, "text", "no player can be screened",
    "write the key in double quotes: \"APIKey\": \"<your key>\".",
    "add \"APIKey\": \"<your key>\" with your key from "
    "https://steamcommunity.com/dev/apikey."};
static_assert(kApiKey.missing_fix.find(kKeyPage) != std::string_view::npos,
              "the fix for a missing key names the page that gives one");
inline constexpr ConfigKey kKickMessage{
    "KickMessage", nlohmann::json::value_t::string, "string (UTF-8)",
    DefaultKickMessage, "what a kicked player sees",
    Reading<ReadKickMessage>, "text", "no player can be kicked",
    "write the message in double quotes, or delete \"KickMessage\" for the "
    "plugin's own message."};
static_assert(kKickMessage.absent.has_value(),
              "the plugin's own message stands in for an absent key");
inline constexpr ConfigKey kWhitelist{
    "Whitelist", nlohmann::json::value_t::array,
    "array of Steam IDs as JSON integers", "empty", "players never screened",
    Reading<FindWhitelist>, std::nullopt, "",
    "write \"Whitelist\": [76561198000000000, ...], the Steam IDs in square "
    "brackets."};

}  // namespace config_key

// Every key the plugin reads, in the order the admin's guide lists them.
inline constexpr ConfigKey kConfigKeys[] = {
    config_key::kApiKey, config_key::kKickMessage, config_key::kWhitelist};

}  // namespace lendwatch
