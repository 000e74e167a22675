#include "CheckConfig.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "screening/Screening.h"
#include "screening/ShareVerdict.h"

namespace {

using nlohmann::json;

// "a string", "an array", "null": a value's JSON type as a sentence needs it.
std::string KindOf(const json& value) {
  if (value.is_null()) {
    return "null";
  }
  const std::string name = value.type_name();
  return (value.is_array() || value.is_object() ? "an " : "a ") + name;
}

constexpr const char* kKnownKeys[] = {"APIKey", "KickMessage", "Whitelist"};

// How far from a floating entry's own value the IDs it matches can lie:
// doubles of Steam IDs (below 2^64) are at most 2048 apart.
constexpr std::uint64_t kFloatReach = 2048;

class Findings {
 public:
  void Error(std::string text) { Add(Finding::Kind::kError, std::move(text)); }
  void Warning(std::string text) { Add(Finding::Kind::kWarning, std::move(text)); }
  std::vector<Finding> Take() { return std::move(list_); }

 private:
  void Add(Finding::Kind kind, std::string text) {
    list_.push_back(Finding{kind, std::move(text)});
  }
  std::vector<Finding> list_;
};

// The JSON library's message without its "[json.exception...] " prefix.
std::string_view PlainMessage(const json::exception& error) {
  std::string_view message = error.what();
  if (const auto end = message.find("] "); end != std::string_view::npos) {
    message.remove_prefix(end + 2);
  }
  return message;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

void CheckKeys(const json& config, Findings& findings) {
  for (const auto& [key, value] : config.items()) {
    const char* meant = nullptr;
    bool known = false;
    for (const char* expected : kKnownKeys) {
      known = known || key == expected;
      if (SameLetters(key, expected)) {
        meant = expected;
      }
    }
    if (known) {
      continue;
    }
    if (meant != nullptr) {
      findings.Warning(fmt::format(
          "the plugin never reads \"{}\"; keys are case-sensitive, write \"{}\".",
          key, meant));
    } else {
      findings.Warning(fmt::format("the plugin never reads \"{}\".", key));
    }
  }
}

// The plugin reads the key as Config["APIKey"].get<std::string>().
void CheckApiKey(const json& config, Findings& findings) {
  if (!config.contains("APIKey")) {
    findings.Error("\"APIKey\" is missing, so no player can be screened.");
    return;
  }
  try {
    if (config["APIKey"].get<std::string>().empty()) {
      findings.Warning("\"APIKey\" is empty; the Steam Web API will refuse every check.");
    }
  } catch (const json::type_error&) {
    findings.Error(fmt::format(
        "\"APIKey\" is {}, not text, so no player can be screened.",
        KindOf(config["APIKey"])));
  }
}

// The plugin reads the message at every kick with a value-with-default.
void CheckKickMessage(const json& config, Findings& findings) {
  try {
    config.value("KickMessage", std::string(DefaultKickMessage));
  } catch (const json::type_error&) {
    findings.Error(fmt::format(
        "\"KickMessage\" is {}, not text, so no player can be kicked.",
        KindOf(config["KickMessage"])));
  }
}

// The Steam IDs a floating entry matches, found by the plugin's own search.
std::vector<SteamId> IdsMatchedByFloat(const json& entry) {
  const double value = entry.get<double>();
  const double top = 18446744073709551616.0;  // 2^64
  if (!std::isfinite(value) || value < 0 || value >= top) {
    return {};
  }
  const auto centre = static_cast<std::uint64_t>(value);
  const std::uint64_t from = centre > kFloatReach ? centre - kFloatReach : 0;
  const std::uint64_t to =
      centre < std::numeric_limits<std::uint64_t>::max() - kFloatReach
          ? centre + kFloatReach
          : std::numeric_limits<std::uint64_t>::max();
  const json alone = json::array({entry});
  std::vector<SteamId> matched;
  for (std::uint64_t id = from;; ++id) {
    if (IsOnWhitelist(alone, id)) {
      matched.push_back(id);
    }
    if (id == to) {
      return matched;
    }
  }
}

void CheckWhitelistEntry(const json& entry, std::size_t position,
                         std::set<SteamId>& ids, Findings& findings) {
  const std::string shown = entry.dump(-1, ' ', false, json::error_handler_t::replace);
  if (entry.is_number_integer()) {
    ids.insert(entry.get<SteamId>());
    return;
  }
  if (!entry.is_number_float()) {
    findings.Warning(fmt::format(
        "whitelist entry {} ({}) is {} and can match nobody; write Steam IDs "
        "as JSON integers.",
        position, shown, KindOf(entry)));
    return;
  }
  const std::vector<SteamId> matched = IdsMatchedByFloat(entry);
  if (matched.empty()) {
    findings.Warning(fmt::format(
        "whitelist entry {} ({}) is a floating number that matches no Steam ID.",
        position, shown));
  } else if (matched.size() == 1) {
    ids.insert(matched.front());
  } else {
    findings.Warning(fmt::format(
        "whitelist entry {} ({}) is a floating number and matches a run of {} "
        "Steam IDs, {} to {}; write it as a JSON integer.",
        position, shown, matched.size(), matched.front(), matched.back()));
  }
}

// The plugin walks "Whitelist" as the JSON library iterates a value.
std::set<SteamId> CheckWhitelist(const json& config, Findings& findings) {
  const json whitelist = config.value("Whitelist", json::array());
  if (whitelist.is_object()) {
    findings.Warning("\"Whitelist\" is an object, not an array; only the values of its members are used.");
  } else if (whitelist.is_null()) {
    findings.Warning("\"Whitelist\" is null, not an array; nobody is whitelisted.");
  } else if (!whitelist.is_array()) {
    findings.Warning(fmt::format(
        "\"Whitelist\" is {}, not an array; it is used as a list of that one value.",
        KindOf(whitelist)));
  }
  std::set<SteamId> ids;
  std::size_t position = 1;
  for (const json& entry : whitelist) {
    CheckWhitelistEntry(entry, position++, ids, findings);
  }
  return ids;
}

std::string CountLine(std::size_t ids) {
  return ids == 1 ? "1 Steam ID is whitelisted."
                  : fmt::format("{} Steam IDs are whitelisted.", ids);
}

bool HasError(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    if (finding.kind == Finding::Kind::kError) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Finding> CheckConfig(const std::string& path) {
  Findings findings;
  json config;
  try {
    ParseConfigFile(path, config);
  } catch (const json::exception& error) {
    findings.Error(fmt::format("{} is not valid JSON: {}.", path, PlainMessage(error)));
    return findings.Take();
  } catch (const std::runtime_error&) {
    findings.Error(fmt::format("{} cannot be opened.", path));
    return findings.Take();
  }
  if (!config.is_object()) {
    findings.Error(fmt::format(
        "the top level is {}, not an object, so no player can be screened.",
        KindOf(config)));
    return findings.Take();
  }
  CheckApiKey(config, findings);
  CheckKickMessage(config, findings);
  const std::set<SteamId> ids = CheckWhitelist(config, findings);
  CheckKeys(config, findings);
  std::vector<Finding> list = findings.Take();
  if (!HasError(list)) {
    list.push_back(Finding{Finding::Kind::kNote, CountLine(ids.size())});
  }
  return list;
}

int PrintFindings(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    const char* label = finding.kind == Finding::Kind::kError     ? "error"
                        : finding.kind == Finding::Kind::kWarning ? "warning"
                                                                  : "note";
    fmt::print("{}: {}\n", label, finding.text);
  }
  return HasError(findings) ? 1 : 0;
}
