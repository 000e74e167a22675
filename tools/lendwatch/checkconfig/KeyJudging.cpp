#include "tools/lendwatch/checkconfig/KeyJudging.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tools/lendwatch/checkconfig/ApiKeyText.h"
#include "tools/lendwatch/checkconfig/JsonPlaces.h"
#include "tools/lendwatch/checkconfig/JsonWords.h"
#include "tools/lendwatch/checkconfig/KickMessageText.h"
#include "tools/lendwatch/checkconfig/WhitelistCheck.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

constexpr std::string_view kUnreadKeys = "keys are never read by the plugin";

// The one of `keys` that `name` is, or spells in other letter case when
// `same_letters`; null when there is none.
const ConfigKey* KnownKey(std::span<const ConfigKey> keys, std::string_view name,
                          bool same_letters) {
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [name, same_letters](const ConfigKey& key) {
                                    return same_letters ? SameLetters(name, key.name)
                                                        : name == key.name;
                                  });
  return found == keys.end() ? nullptr : &*found;
}

// "\"APIKey\", \"KickMessage\" and \"Whitelist\"": the keys the plugin reads, as a
// sentence lists them.
std::string KnownKeysListed(std::span<const ConfigKey> keys) {
  std::vector<std::string> quoted;
  for (const ConfigKey& key : keys) {
    quoted.push_back(fmt::format("\"{}\"", key.name));
  }
  const std::string last = quoted.back();
  quoted.pop_back();
  return quoted.empty() ? last : fmt::format("{} and {}", fmt::join(quoted, ", "), last);
}

// A value the plugin cannot use, as the admin is told of it: the value
// itself when it is of the JSON type the key takes (a number out of range,
// say), else its type.
std::string Described(const json& value, const ConfigKey& key) {
  const bool same_type = std::string_view(value.type_name()) == json(key.kind).type_name();
  return same_type ? ShownValue(value) : KindOf(value);
}

// The plugin sends the key unchanged.
void CheckApiKey(json& config, Findings& findings, std::set<SteamId>&) {
  CheckKeyText(ReadApiKey(config), findings);
}

// The plugin's own message, when none is given, needs no word.
void CheckGivenKickMessage(json& config, Findings& findings, std::set<SteamId>&) {
  if (config.contains(config_key::kKickMessage.name)) {
    CheckKickMessage(ReadKickMessage(config), findings);
  }
}

void CheckWhitelistIds(json& config, Findings& findings, std::set<SteamId>& ids) {
  ids = CheckWhitelist(config, findings);
}

// check-config's own check of a value the plugin can use, for the values it
// reads that are wrong all the same; it adds the Steam IDs whitelisted.
// `unusable` is the finding of a value the plugin's reading refuses.
struct ValueCheck {
  std::string_view name;  // the key's, as its record names it
  void (*check)(json& config, Findings& findings, std::set<SteamId>& ids);
  const FindingRow& unusable;
};

constexpr ValueCheck kValueChecks[] = {
    {config_key::kApiKey.name, CheckApiKey, finding::kKeyUnusable},
    {config_key::kKickMessage.name, CheckGivenKickMessage, finding::kKickMessageUnusable},
    {config_key::kWhitelist.name, CheckWhitelistIds, finding::kValueUnusable},
};

// The check of `key`, or null for a key whose reading is all its judging.
const ValueCheck* ValueCheckOf(const ConfigKey& key) {
  const auto found = std::find_if(std::begin(kValueChecks), std::end(kValueChecks),
                                  [&key](const ValueCheck& check) { return check.name == key.name; });
  return found == std::end(kValueChecks) ? nullptr : &*found;
}

// What to add for a key that must be given: its record's fix for a missing
// key, else its fix.
std::string MissingFix(const ConfigKey& key) {
  return std::string(key.missing_fix.empty() ? key.fix : key.missing_fix);
}

// Reads `key` from `config` through the reading its record names, as the
// plugin does. False, with the error in the record's words, when the
// reading raises: the plugin cannot use the value. Whether the key was
// given is taken first, as "APIKey"'s reading adds a null member where
// there is none.
bool ReadsValue(json& config, const ConfigKey& key, Findings& findings) {
  const bool given = config.contains(key.name);
  const ValueCheck* check = ValueCheckOf(key);
  const FindingRow& row = check != nullptr ? check->unusable : finding::kValueUnusable;
  try {
    key.read(config);
    return true;
  } catch (const std::exception&) {
    // Only a key with words for what it wants refuses a value of an object,
    // and IsScreenable has found the document one.
    if (given) {
      findings.Add(row, fmt::format("\"{}\" is {}, not {}, so {}.", key.name,
                                 Described(config.at(key.name), key), *key.wanted, key.refused),
                     Advice{std::string(key.fix)});
    } else {
      findings.Add(row, fmt::format("\"{}\" is missing, so {}.", key.name, key.refused),
                     Advice{MissingFix(key)});
    }
    return false;
  }
}


// The fix for `name`, a name of the file's `members` that spells `meant` in other
// letter case: the name written anew, when that changes nothing else; it
// stays the admin's to do when the right name is there too, or the name
// is given more than once, or another spelling of it is there, since
// which of them the admin meant is a guess.
Fix LetterCaseFix(const std::string& name, const ConfigKey& meant,
                  const std::vector<Member>& members, Findings& findings) {
  const std::string written = json(std::string(meant.name)).dump();
  const auto spellings = std::count_if(members.begin(), members.end(), [&](const Member& member) {
    return SameLetters(member.name_read, meant.name);
  });
  const Member* member = LastNamed(members, name);
  if (LastNamed(members, meant.name) != nullptr || spellings != 1 || member == nullptr) {
    return Advice{fmt::format("keep the one you mean, named {}, and delete the others.",
                              written)};
  }
  return Edits{findings.file(),
               {EditOf(findings.text(), member->name.begin, member->name.end, written)}};
}

}  // namespace

void CheckKeys(const json& config, std::span<const ConfigKey> keys, Findings& findings) {
  const std::vector<Member> members = TopLevelMembers(findings.text());
  for (const auto& [key, value] : config.items()) {
    if (KnownKey(keys, key, false) != nullptr) {
      continue;
    }
    if (const ConfigKey* meant = KnownKey(keys, key, true)) {
      findings.Add(finding::kKeyLetterCase,
                   fmt::format("the plugin never reads \"{}\"; keys are case-sensitive.", key),
                   LetterCaseFix(key, *meant, members, findings), kUnreadKeys);
    } else {
      findings.Add(finding::kUnreadKey, fmt::format("the plugin never reads \"{}\".", key),
                   Advice{fmt::format("delete it, or correct its name: the plugin reads {}.",
                                      KnownKeysListed(keys))},
                   kUnreadKeys);
    }
  }
}

std::set<SteamId> JudgeValues(json& config, std::span<const ConfigKey> keys,
                              Findings& findings) {
  std::set<SteamId> ids;
  for (const ConfigKey& key : keys) {
    if (!ReadsValue(config, key, findings)) {
      continue;
    }
    if (const ValueCheck* check = ValueCheckOf(key)) {
      check->check(config, findings, ids);
    }
  }
  return ids;
}

}  // namespace lendwatch::tool
