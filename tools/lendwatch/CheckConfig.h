// lendwatch check-config: what the plugin will make of a config.json, and
// the mistakes admins make in one, each with what to write instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/ConfigKeys.h"

struct Finding {
  enum class Kind { kError, kWarning, kNote };
  Finding(Kind kind, std::string text, std::string fix, bool matches_nobody = false)
      : kind(kind), text(std::move(text)), fix(std::move(fix)), matches_nobody(matches_nobody) {}
  Kind kind;
  std::string text;
  std::string fix;  // what to write instead; empty for a note
  // A whitelist entry that can match no player: the player it was meant
  // for is screened, and kicked when playing a lent copy.
  bool matches_nobody;
};

// Why `path` cannot be read as a file at all (a folder, a missing file),
// or an empty text when it can.
std::string PathProblem(const std::string& path);

// Why the config file at `path`, which is there, is not read: it is not a
// regular file (a named pipe, a device), or it is larger than any
// config.json. An empty text when it is read.
std::string UnreadableConfig(const std::string& path);

// Reads `path` with the plugin's own reading and lookup code and returns
// the findings, errors first where one stops the reading. Each of `keys` is
// judged through the reading its record names; a key of the file that is
// none of them is one the plugin never reads.
std::vector<Finding> CheckConfig(const std::string& path,
                                 std::span<const lendwatch::ConfigKey> keys = lendwatch::kConfigKeys);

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

// Why `text`, given to ask as a Steam ID, names no individual account,
// with the ID likely meant where there is one (a 32-bit account ID); an
// empty text, and `id` set, when it names one: as a 17-digit Steam ID, in
// another of Steam's notations ("STEAM_0:Y:Z", "[U:1:X]") or as the
// address of the account's profile.
std::string SteamIdProblem(const std::string& text, std::uint64_t& id);

// The kick message as a kicked player sees it, quoted and escaped as the
// tool's lines are, with its length in UTF-16 units, as the game counts
// characters: `message`, well-formed UTF-8 as the JSON reading leaves every
// text, up to its first zero character, where the game's text ends.
std::string ShownKickMessage(std::string_view message);

// Prints each finding as "FILE: error: ...", "FILE: warning: ..." or
// "FILE: note: ...", each fix on a line "FILE: fix: ..." after it.
void PrintFindings(const std::string& path, const std::vector<Finding>& findings,
                   std::FILE* to);

// 1 when there is an error, or a warning and `strict`; else 0.
int ExitCode(const std::vector<Finding>& findings, bool strict);
