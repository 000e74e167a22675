#include "tools/lendwatch/checkconfig/CheckConfig.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"
#include "tools/lendwatch/checkconfig/JsonWords.h"
#include "tools/lendwatch/checkconfig/KeyElsewhere.h"
#include "tools/lendwatch/checkconfig/KeyJudging.h"
#include "tools/lendwatch/checkconfig/StrictScan.h"
#include "tools/lendwatch/checkconfig/WhitelistCheck.h"
#include "tools/lendwatch/input/Lines.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

// The plugin's first reading, of "Whitelist", is the one that fails when the
// top level is not an object. Whether it succeeds; the error when not.
bool IsScreenable(const json& config, Findings& findings) {
  try {
    FindWhitelist(config);
    return true;
  } catch (const json::type_error&) {
    findings.Add(finding::kNotAnObject, 
        fmt::format("the top level is {}, not an object, so no player can be screened.",
                    KindOf(config)),
        Advice{"write the settings inside { }: {\"APIKey\": \"<your key>\", \"Whitelist\": []}."});
    return false;
  }
}

std::optional<std::string> KickMessageRead(const json& config) {
  try {
    return ReadKickMessage(config);
  } catch (const json::type_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::string FullName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full =
      std::filesystem::absolute(ToFileSystemPath(path), error).lexically_normal();
  const std::u8string text = full.u8string();
  return error ? path : std::string(text.begin(), text.end());
}

std::vector<Finding> CheckConfig(const std::string& path, std::span<const ConfigKey> keys,
                                 const std::string& named) {
  // The fixes edit the file's bytes as they are: on Windows the plugin's
  // reading gets each line end as one character.
  const std::string raw = ReadBytes(path);
  Findings findings(named.empty() ? FullName(path) : named, raw);
  const std::string bytes = ReadAsThePlugin(path);
  std::optional<json> config = ParseLikeThePlugin(path, bytes, findings);
  if (!config) {
    return findings.Take();
  }
  CheckStrictly(bytes, findings);
  if (!IsScreenable(*config, findings)) {
    return findings.Take();
  }
  const std::set<SteamId> ids = JudgeValues(*config, keys, findings);
  CheckKeys(*config, keys, findings);
  if (const auto key = config->find(config_key::kApiKey.name);
      key != config->end() && key->is_string()) {
    CheckKeyElsewhere(bytes, key->get_ref<const std::string&>(), findings);
  }
  const bool has_error = findings.HasError();
  std::vector<Finding> list = findings.Take();
  if (!has_error) {
    list.push_back(Finding{&finding::kNote, CountLine(ids.size()), std::nullopt});
  }
  return list;
}

void HideKeyOf(const std::string& path) {
  if (PathProblem(path)) {
    return;
  }
  const std::string raw = ReadBytes(path);
  Findings findings(path, raw);
  std::optional<json> config = ParseLikeThePlugin(path, ReadAsThePlugin(path), findings);
  if (config && config->is_object()) {
    if (const auto key = config->find(config_key::kApiKey.name);
        key != config->end() && key->is_string()) {
      HideKey(key->get_ref<const std::string&>());
    }
  }
}

std::vector<Finding> ReadAskConfig(const std::string& path, AskConfig& ask) {
  const std::string raw = ReadBytes(path);
  Findings findings(FullName(path), raw);
  std::optional<json> config = ParseLikeThePlugin(path, ReadAsThePlugin(path), findings);
  if (!config || !IsScreenable(*config, findings)) {
    return findings.Take();
  }
  JudgeValues(*config, std::span(&config_key::kApiKey, 1), findings);
  if (!findings.HasError()) {
    ask.key = ReadApiKey(*config);
    ask.kick_message = KickMessageRead(*config);
    if (FindWhitelist(*config) != nullptr) {
      // Moved, not copied: a copy recurses as deep as the whitelist nests.
      ask.whitelist = std::move(*config->find(config_key::kWhitelist.name));
    }
  }
  return findings.Take();
}

}  // namespace lendwatch::tool
