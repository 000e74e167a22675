// lendwatch check-config: what the plugin will make of a config.json, and
// the mistakes admins make in one, each with what to write instead.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/ConfigKeys.h"
#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// Reads `path` with the plugin's own reading and lookup code and returns
// the findings, errors first where one stops the reading. Each of `keys` is
// judged through the reading its record names; a key of the file that is
// none of them is one the plugin never reads. The fixes name the file by
// `named`, or, when that is empty, by the full path of `path`.
std::vector<Finding> CheckConfig(const std::string& path,
                                 std::span<const lendwatch::ConfigKey> keys = lendwatch::kConfigKeys,
                                 const std::string& named = {});

// `path` made full, in UTF-8, as a fix names a file.
std::string FullName(const std::string& path);

// Hides the key of the config.json at `path` from every line printed from
// now on (HideKey), before any line names the file: a folder on its path
// may be named by the key. Nothing when the file cannot be read, or has no
// key as text.
void HideKeyOf(const std::string& path);

// What ask needs of a config.json.
struct AskConfig {
  std::string key;            // the key the plugin would send
  nlohmann::json whitelist;   // "Whitelist" where it stands; null for none
  // The message a kicked player is given; none when "KickMessage" is no
  // text, and the plugin then cannot kick.
  std::optional<std::string> kick_message;
};

// Reads the key and the whitelist as the plugin reads them. Returns the
// errors that make the key unusable, check-config's own; `config` is set
// only when there are none.
std::vector<Finding> ReadAskConfig(const std::string& path, AskConfig& config);

}  // namespace lendwatch::tool
