#include "tools/lendwatch/CheckConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "plugin/ShownText.h"
#include "plugin/WithoutFileText.h"
#include "screening/Whitelist.h"
#include "tools/lendwatch/FileRead.h"

using lendwatch::ConfigKey;
using lendwatch::FindWhitelist;
using lendwatch::IsOnWhitelist;
using lendwatch::ParseConfigFile;
using lendwatch::ReadApiKey;
using lendwatch::ReadKickMessage;
using lendwatch::ShownText;
using lendwatch::ToFileSystemPath;
using lendwatch::WithoutFileText;
namespace config_key = lendwatch::config_key;


namespace {

using nlohmann::json;

constexpr const char* kKeyPage = "https://steamcommunity.com/dev/apikey";

// Individual accounts: the 32-bit account IDs above 0 on top of this base.
constexpr SteamId kAccountBase = 76561197960265728;
constexpr SteamId kFirstAccount = kAccountBase + 1;
constexpr SteamId kLastAccount = kAccountBase + 0xFFFFFFFF;

// How far from a floating entry's own value the IDs it matches can lie:
// doubles of Steam IDs (below 2^64) are at most 2048 apart.
constexpr std::uint64_t kFloatReach = 2048;

// "a string", "an array", "null": a value's JSON type as a sentence needs it.
std::string KindOf(const json& value) {
  if (value.is_null()) {
    return "null";
  }
  const std::string name = value.type_name();
  return (value.is_array() || value.is_object() ? "an " : "a ") + name;
}

// A value as the file writes it; arrays and objects only by their brackets,
// so that a deeply nested one costs no deep recursion.
std::string Shown(const json& value) {
  if (value.is_array()) {
    return "[...]";
  }
  if (value.is_object()) {
    return "{...}";
  }
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The kinds of warning a file can give once for each of its entries or
// keys, as the line that counts those not listed names them.
constexpr std::string_view kNoAccountEntries =
    "whitelist entries are no individual account's Steam ID";
constexpr std::string_view kTextEntries = "whitelist entries are strings";
constexpr std::string_view kFloatEntries = "whitelist entries are floating numbers";
constexpr std::string_view kNobodyEntries = "whitelist entries can match nobody";
constexpr std::string_view kUnreadKeys = "keys are never read by the plugin";
constexpr std::string_view kRepeatedKeys = "keys are given more than once";

class Findings {
 public:
  // How many warnings of one kind are listed; one line after them counts
  // the others.
  static constexpr std::size_t kShownOfAKind = 5;

  void Error(std::string text, std::string fix) {
    Add(Finding::Kind::kError, std::move(text), std::move(fix));
  }
  void Warning(std::string text, std::string fix) {
    Add(Finding::Kind::kWarning, std::move(text), std::move(fix));
  }
  // A warning of `kind`: listed if it is among the first kShownOfAKind of
  // its kind, else counted in the one line after them. `matches_nobody`
  // marks a whitelist entry that can match no player; the counting line
  // carries the mark when any entry it counts has it.
  void Warning(std::string text, std::string fix, std::string_view kind,
               bool matches_nobody = false) {
    OfAKind& seen = of_a_kind_[kind];
    if (++seen.count > kShownOfAKind) {
      seen.counted_match_nobody = seen.counted_match_nobody || matches_nobody;
      return;
    }
    list_.push_back(Finding{Finding::Kind::kWarning, std::move(text), std::move(fix),
                            matches_nobody});
    seen.last = list_.size() - 1;
  }
  bool HasError() const {
    return std::any_of(list_.begin(), list_.end(), [](const Finding& finding) {
      return finding.kind == Finding::Kind::kError;
    });
  }
  // The findings, each count of those not listed after the last listed of
  // its kind.
  std::vector<Finding> Take() {
    std::vector<std::pair<std::size_t, Finding>> counts;
    for (const auto& [kind, seen] : of_a_kind_) {
      if (seen.count > kShownOfAKind) {
        counts.emplace_back(
            seen.last + 1,
            Finding{Finding::Kind::kWarning,
                    fmt::format("{} more {}, as above; they are not listed one by one.",
                                seen.count - kShownOfAKind, kind),
                    {}, seen.counted_match_nobody});
      }
    }
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
      return a.first > b.first;
    });
    for (auto& [at, finding] : counts) {
      list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), std::move(finding));
    }
    of_a_kind_.clear();
    return std::move(list_);
  }

 private:
  struct OfAKind {
    std::size_t count = 0;
    std::size_t last = 0;  // where the last listed one stands
    bool counted_match_nobody = false;
  };

  void Add(Finding::Kind kind, std::string text, std::string fix) {
    list_.push_back(Finding{kind, std::move(text), std::move(fix)});
  }
  std::vector<Finding> list_;
  std::map<std::string_view, OfAKind> of_a_kind_;
};

// ---- Reading the file as the plugin does ----

// The largest config file read: 2 MiB hold some 100,000 whitelisted Steam
// IDs, far more than a server's list, and the most deeply nested file of
// that size still parses in well under 200 MB.
constexpr std::uintmax_t kLargestConfig = std::uintmax_t{2} << 20;

// The file's text as the plugin's reading gets it: through a stream in text
// mode, which on Windows turns each CR LF into LF. The parser's offsets then
// count the same characters as the tool's, whatever the line ends.
std::string ReadAsThePlugin(const std::string& path) {
  return ReadFile(path, kLargestConfig, std::ios::in).value_or(std::string());
}

// UTF-16 starts with its byte-order mark, or, without one, has a zero byte
// in the first character of a JSON text.
bool IsUtf16(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return true;
  }
  return bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0');
}

// A SAX pass over the file's text, so that no second document is built:
// where a reading stops, and, read strictly, what the plugin's reading
// passes over: keys given more than once in the top-level object, and text
// after the document.
class StrictScan final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      if (counts_[name]++ == 0) {
        order_.push_back(name);
      }
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    error_at_ = position;
    return false;
  }

  // Keys of the top-level object in the order first given, with their count.
  std::vector<std::pair<std::string, int>> Repeated() const {
    std::vector<std::pair<std::string, int>> repeated;
    for (const std::string& name : order_) {
      if (const int count = counts_.at(name); count > 1) {
        repeated.emplace_back(name, count);
      }
    }
    return repeated;
  }
  std::optional<std::size_t> error_at() const { return error_at_; }

 private:
  bool Open() {
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::map<std::string, int> counts_;
  std::vector<std::string> order_;
  std::optional<std::size_t> error_at_;
};

// The JSON library's message without its "[json.exception...] " prefix,
// and without the text of the file it quotes, which may be the key.
std::string_view PlainMessage(const json::exception& error) {
  std::string_view message = WithoutFileText(error.what());
  if (const auto end = message.find("] "); end != std::string_view::npos) {
    message.remove_prefix(end + 2);
  }
  return message;
}

constexpr const char* kSaveAsUtf8 =
    "save it as UTF-8 (in Notepad: File, Save as, Encoding UTF-8).";

// Where the first byte that is not UTF-8 stands, when there is one.
std::optional<std::size_t> FirstNonUtf8(std::string_view bytes) {
  const auto invalid = utf8::find_invalid(bytes.begin(), bytes.end());
  if (invalid == bytes.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(invalid - bytes.begin());
}

// The parser stopped at or after the first byte that is not UTF-8, so that
// byte stopped it: a file saved in a Windows code page, whose é, ü or ł are
// single bytes.
bool StoppedAtNonUtf8(const json::parse_error& error, std::string_view bytes) {
  const std::optional<std::size_t> at = FirstNonUtf8(bytes);
  return at && *at < error.byte;
}

void NotUtf8(std::string_view bytes, Findings& findings) {
  const std::size_t at = *FirstNonUtf8(bytes);
  const auto line = 1 + std::count(bytes.begin(), bytes.begin() + at, '\n');
  findings.Error(fmt::format("the file is not saved as UTF-8 (byte 0x{:02X} on line {} is "
                             "not UTF-8; a Windows code page writes letters such as \"\u00e9\" "
                             "so); the plugin reads UTF-8 only, so it does not load.",
                             static_cast<unsigned char>(bytes[at]), line),
                 kSaveAsUtf8);
}

// Line and column of the character before `offset`, counted as the JSON
// library counts them in its parse errors: lines from 1, columns from 1
// within the line.
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line_start = before.rfind('\n') + 1;  // 0 when there is none
  return {1 + std::count(before.begin(), before.end(), '\n'), before.size() - line_start};
}

// A number beyond the range of a double (1e400) is valid JSON that the
// library will not read; its error names no place, so the reading's stop
// is found again.
void NumberTooLarge(const json::out_of_range& error, std::string_view text,
                    Findings& findings) {
  StrictScan scan;
  json::sax_parse(text, &scan, json::input_format_t::json, false);
  const auto [line, column] = LineAndColumn(text, scan.error_at().value_or(text.size()));
  findings.Error(fmt::format("the number at line {}, column {} is too large for the plugin's "
                             "JSON reading ({}), so the plugin does not load.",
                             line, column, PlainMessage(error)),
                 "write the number as meant: a Steam ID is a whole number of 17 digits, "
                 "7656119..., without a point or an exponent.");
}

// Outside a string, the JSON library takes a zero byte (NUL) for the end of
// the text, so whatever follows it is never read.
std::optional<std::size_t> FirstNul(std::string_view bytes) {
  const std::size_t at = bytes.find('\0');
  return at == std::string_view::npos ? std::nullopt : std::optional(at);
}

constexpr const char* kDeleteNul =
    "delete it (an editor shows it as a blank, a box or nothing at all; one that shows "
    "the file's bytes finds it as 00)";

void NulStopsReading(std::string_view bytes, std::size_t at, Findings& findings) {
  const auto [line, column] = LineAndColumn(bytes, at + 1);
  findings.Error(fmt::format("the file holds a zero byte (NUL) at line {}, column {}, where "
                             "the plugin's reading stops, so it does not load.",
                             line, column),
                 fmt::format("{}.", kDeleteNul));
}

void NotJson(const json::exception& error, Findings& findings) {
  findings.Error(fmt::format("this is not valid JSON, so the plugin does not load: {}.",
                             PlainMessage(error)),
                 "correct the JSON at that place; the usual causes are a missing "
                 "comma or quote, a comma before } or ], or a comment.");
}

// Parses with the plugin's own reading; on failure the findings say why.
std::optional<json> ParseLikeThePlugin(const std::string& path, Findings& findings) {
  const std::string bytes = ReadAsThePlugin(path);
  if (IsUtf16(bytes)) {
    findings.Error("the file is saved as UTF-16; the plugin reads UTF-8 only, "
                   "so it does not load.",
                   kSaveAsUtf8);
    return std::nullopt;
  }
  json config;
  try {
    ParseConfigFile(path, config);
  } catch (const json::parse_error& error) {
    if (const auto nul = FirstNul(bytes); nul && *nul < error.byte) {
      NulStopsReading(bytes, *nul, findings);
    } else if (StoppedAtNonUtf8(error, bytes)) {
      NotUtf8(bytes, findings);
    } else {
      NotJson(error, findings);
    }
    return std::nullopt;
  } catch (const json::out_of_range& error) {
    NumberTooLarge(error, bytes, findings);
    return std::nullopt;
  } catch (const json::exception& error) {
    NotJson(error, findings);
    return std::nullopt;
  } catch (const std::runtime_error&) {
    findings.Error("the file cannot be opened.", "make it readable for the server.");
    return std::nullopt;
  }
  return config;
}

void CheckStrictly(const std::string& path, Findings& findings) {
  const std::string bytes = ReadAsThePlugin(path);
  StrictScan scan;
  json::sax_parse(bytes, &scan, json::input_format_t::json, true);
  for (const auto& [name, count] : scan.Repeated()) {
    findings.Warning(
        fmt::format("\"{}\" is given {} times; the plugin uses only the last one.", name, count),
        fmt::format("keep one \"{}\" and delete the others.", name), kRepeatedKeys);
  }
  // The plugin's reading succeeded, so a strict failure is text after the
  // end of the document, and a NUL the text after it.
  if (const auto nul = FirstNul(bytes); nul && !scan.error_at()) {
    const auto [line, column] = LineAndColumn(bytes, *nul + 1);
    findings.Warning(
        fmt::format("there is a zero byte (NUL) after the end of the settings, at line {}, "
                    "column {}; the plugin ignores it and all text after it.",
                    line, column),
        fmt::format("{}, and move any settings after it inside the outer {{ }}.", kDeleteNul));
  } else if (const auto position = scan.error_at()) {
    const std::size_t end = std::min(*position, bytes.size());
    const auto line = 1 + std::count(bytes.begin(), bytes.begin() + end, '\n');
    findings.Warning(
        fmt::format("there is text after the end of the settings, on line {}; "
                    "the plugin ignores it.", line),
        "delete it, or move the settings it holds inside the outer { }.");
  }
}

// ---- The keys ----

bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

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

void CheckKeys(const json& config, std::span<const ConfigKey> keys, Findings& findings) {
  for (const auto& [key, value] : config.items()) {
    if (KnownKey(keys, key, false) != nullptr) {
      continue;
    }
    if (const ConfigKey* meant = KnownKey(keys, key, true)) {
      findings.Warning(fmt::format("the plugin never reads \"{}\"; keys are case-sensitive.", key),
                       fmt::format("write \"{}\".", meant->name), kUnreadKeys);
    } else {
      findings.Warning(fmt::format("the plugin never reads \"{}\".", key),
                       fmt::format("delete it, or correct its name: the plugin reads {}.",
                                   KnownKeysListed(keys)),
                       kUnreadKeys);
    }
  }
}

// A value the plugin cannot use, as the admin is told of it: the value
// itself when it is of the JSON type the key takes (a number out of range,
// say), else its type.
std::string Described(const json& value, const ConfigKey& key) {
  const bool same_type = std::string_view(value.type_name()) == json(key.kind).type_name();
  return same_type ? Shown(value) : KindOf(value);
}

// What to add for a key that must be given: its record's fix, save that the
// admin who lacks "APIKey" is told where keys come from.
std::string MissingFix(const ConfigKey& key) {
  if (key.name == config_key::kApiKey.name) {
    return fmt::format("add \"APIKey\": \"<your key>\" with your key from {}.", kKeyPage);
  }
  return std::string(key.fix);
}

// Reads `key` from `config` through the reading its record names, as the
// plugin does. False, with the error in the record's words, when the
// reading raises: the plugin cannot use the value. Whether the key was
// given is taken first, as "APIKey"'s reading adds a null member where
// there is none.
bool ReadsValue(json& config, const ConfigKey& key, Findings& findings) {
  const bool given = config.contains(key.name);
  try {
    key.read(config);
    return true;
  } catch (const std::exception&) {
    if (given) {
      findings.Error(fmt::format("\"{}\" is {}, not {}, so {}.", key.name,
                                 Described(config.at(key.name), key), key.wanted, key.refused),
                     std::string(key.fix));
    } else {
      findings.Error(fmt::format("\"{}\" is missing, so {}.", key.name, key.refused),
                     MissingFix(key));
    }
    return false;
  }
}

// ---- "APIKey" ----

bool IsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool IsKeyShaped(std::string_view key) { return key.size() == 32 && IsHex(key); }

// What a template's placeholder holds, in any letter case.
constexpr std::string_view kPlaceholderParts[] = {
    "<", ">", "...", "your", "key", "here", "xxx", "placeholder", "insert", "paste"};

bool IsPlaceholder(std::string_view key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const std::string_view part : kPlaceholderParts) {
    if (lower.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// "a line break" or "white space" for the part of a key outside its core.
std::string_view SpaceKind(std::string_view space) {
  return space.find_first_of("\r\n") != std::string_view::npos ? "a line break" : "white space";
}

// A key copied into the "<your key>" of a fix line with its angle brackets.
bool IsBracketedKey(std::string_view key) {
  return key.size() == 34 && key.front() == '<' && key.back() == '>' &&
         IsKeyShaped(key.substr(1, 32));
}

// A key, no longer empty, that is not 32 hexadecimal characters.
void CheckKeyCharacters(std::string_view core, Findings& findings) {
  if (IsBracketedKey(core)) {
    findings.Error("\"APIKey\" holds a key inside angle brackets; the plugin sends the "
                   "brackets along, so the Steam Web API refuses every check.",
                   "delete the < and >: the brackets only mark where the key goes.");
    return;
  }
  if (IsPlaceholder(core)) {
    // Named by what placeholders hold, never by its own text: a real key
    // pasted beside a "<" is a placeholder here too, and the key is not shown.
    findings.Error(fmt::format("\"APIKey\" is still a placeholder, not a key, so the Steam "
                               "Web API refuses every check: it holds one of \"{}\" (in "
                               "any letter case).",
                               fmt::join(kPlaceholderParts, "\", \"")),
                   fmt::format("put your own key there, 32 characters of 0-9 and A-F, "
                               "from {}.", kKeyPage));
    return;
  }
  // The parser let only valid UTF-8 into the key: its characters are code
  // points, and each other one is shown escaped, so that an invisible one
  // (a no-break space, say) can be seen.
  std::set<char32_t> others;
  std::size_t length = 0;
  for (auto at = core.begin(); at != core.end(); ++length) {
    const char32_t c = utf8::next(at, core.end());
    if (c > 0x7F || std::isxdigit(static_cast<int>(c)) == 0) {
      others.insert(c);
    }
  }
  std::vector<std::string> shown;
  for (const char32_t c : others) {
    shown.push_back(json(utf8::utf32to8(std::u32string(1, c))).dump(-1, ' ', true));
  }
  const std::string listed = fmt::format("{}", fmt::join(shown, " "));
  findings.Error(
      fmt::format("\"APIKey\" cannot be a Steam Web API key: it is {} character{} long{}, "
                  "while a key is 32 characters of 0-9 and A-F.",
                  length, length == 1 ? "" : "s",
                  listed.empty() ? "" : ", with " + listed + " among them"),
      fmt::format("copy your key again from {}.", kKeyPage));
}

// A key the plugin reads as text: the mistakes of copying it in.
void CheckKeyText(std::string_view key, Findings& findings) {
  const auto first = key.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    findings.Error("\"APIKey\" is empty, so the Steam Web API refuses every check.",
                   fmt::format("put your key from {} between the quotes.", kKeyPage));
    return;
  }
  const auto last = key.find_last_not_of(kWhiteSpace);
  const std::string_view core = key.substr(first, last + 1 - first);
  if (core.size() != key.size()) {
    const std::string_view before = key.substr(0, first);
    const std::string_view after = key.substr(last + 1);
    const std::string where =
        before.empty() ? fmt::format("{} at its end", SpaceKind(after))
        : after.empty() ? fmt::format("{} at its start", SpaceKind(before))
                        : fmt::format("{} at its start and {} at its end",
                                      SpaceKind(before), SpaceKind(after));
    findings.Error(fmt::format("\"APIKey\" has {}; the plugin sends the key unchanged, so "
                               "every check fails as if Steam were down.", where),
                   "write the key alone between the quotes, with nothing before or "
                   "after it: \"APIKey\": \"<your key>\".");
  }
  if (!IsKeyShaped(core)) {
    CheckKeyCharacters(core, findings);
  }
}

// ---- "KickMessage" ----

// The message as the plugin reads it anew at every kick.
void CheckKickMessage(std::string_view message, Findings& findings) {
  if (message.find_first_not_of(kWhiteSpace) == std::string::npos) {
    findings.Warning(fmt::format("\"KickMessage\" is {}, so a kicked player is shown no "
                                 "reason.", message.empty() ? "empty" : "only white space"),
                     "write the reason the player should see, or delete \"KickMessage\" "
                     "for the plugin's own message.");
  }
}

// ---- "Whitelist" ----

bool IsAccount(SteamId id) { return id >= kFirstAccount && id <= kLastAccount; }

// The Steam ID of the 32-bit account ID `number`, when it can be one.
std::optional<SteamId> OfAccountId(std::uint64_t number) {
  if (number == 0 || number > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return kAccountBase + number;
}

constexpr const char* kAccountRange =
    "the Steam IDs of individual accounts are 76561197960265729 to 76561202255233023";

// The run of Steam IDs a floating entry matches, first to last.
struct IdRun {
  SteamId first = 0;
  SteamId last = 0;
  std::uint64_t size() const { return last - first + 1; }
};

// The first ID from `from` towards `to` (one step at a time, either way) that
// `matches`, when the IDs from `from` match none until a point and all after
// it, and `to` matches: a search by halves.
template <typename Matches>
SteamId FirstMatching(SteamId from, SteamId to, const Matches& matches) {
  while (from != to) {
    const SteamId middle = from < to ? from + (to - from) / 2 : from - (from - to) / 2;
    if (matches(middle)) {
      to = middle;
    } else {
      from = middle < to ? middle + 1 : middle - 1;
    }
  }
  return to;
}

// The Steam IDs a floating entry matches, by the plugin's own comparison.
// A double below 2^64 that some integer equals is an integer itself, so
// the entry's value truncated is either a match or no ID matches; the IDs
// that match lie in one run around it, at most kFloatReach away on either
// side, and its two ends are found by halves.
std::optional<IdRun> IdsMatchedByFloat(const json& entry) {
  const double value = entry.get<double>();
  const double top = 18446744073709551616.0;  // 2^64
  if (!std::isfinite(value) || value < 0 || value > top) {
    return std::nullopt;
  }
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t centre = value == top ? max : static_cast<std::uint64_t>(value);
  const json alone = json::array({entry});
  const auto matches = [&alone](SteamId id) { return IsOnWhitelist(alone, id); };
  if (!matches(centre)) {
    return std::nullopt;
  }
  const std::uint64_t from = centre > kFloatReach ? centre - kFloatReach : 0;
  const std::uint64_t to = centre < max - kFloatReach ? centre + kFloatReach : max;
  return IdRun{FirstMatching(from, centre, matches), FirstMatching(to, centre, matches)};
}

std::optional<std::uint64_t> Decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// 1 to 10 decimal digits and nothing else.
bool IsShortDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Y and Z of "STEAM_X:Y:Z", X from 0 to 5, Y 0 or 1, Z 1 to 10 digits.
std::optional<std::pair<std::string_view, std::string_view>> Steam2Parts(std::string_view text) {
  constexpr std::string_view kPrefix = "STEAM_";
  if (!text.starts_with(kPrefix)) {
    return std::nullopt;
  }
  text.remove_prefix(kPrefix.size());
  if (text.size() < 5 || text[0] < '0' || text[0] > '5' || text[1] != ':' ||
      (text[2] != '0' && text[2] != '1') || text[3] != ':' || !IsShortDecimal(text.substr(4))) {
    return std::nullopt;
  }
  return std::pair{text.substr(2, 1), text.substr(4)};
}

// X of "[U:1:X]", either bracket left out or not, X 1 to 10 digits.
std::optional<std::string_view> Steam3Account(std::string_view text) {
  if (text.starts_with('[')) {
    text.remove_prefix(1);
  }
  if (text.ends_with(']')) {
    text.remove_suffix(1);
  }
  constexpr std::string_view kPrefix = "U:1:";
  if (!text.starts_with(kPrefix) || !IsShortDecimal(text.substr(kPrefix.size()))) {
    return std::nullopt;
  }
  return text.substr(kPrefix.size());
}

// The Steam ID that a text in one of Steam's other notations stands for.
// "[U:1:X]" is taken without its brackets too: the command line's parser
// takes them off an argument.
std::optional<SteamId> MeantByText(const std::string& text) {
  // The longest of the notations, "STEAM_0:1:4294967295", has 20
  // characters; a longer text is none of them.
  if (text.size() > 20) {
    return std::nullopt;
  }
  if (const auto parts = Steam2Parts(text)) {
    const auto y = Decimal(parts->first);
    const auto z = Decimal(parts->second);
    if (y && z) {
      if (const auto id = OfAccountId(2 * *z + *y)) {
        return id;
      }
    }
  }
  if (const auto account = Steam3Account(text)) {
    if (const auto x = Decimal(*account)) {
      if (const auto id = OfAccountId(*x)) {
        return id;
      }
    }
  }
  if (const auto id = Decimal(text); id && IsAccount(*id)) {
    return *id;
  }
  return std::nullopt;
}

// An integer entry outside the individual accounts matches no player.
void CheckIntegerEntry(const json& entry, const std::string& named, std::set<SteamId>& ids,
                       Findings& findings) {
  if (entry.is_number_unsigned() && IsAccount(entry.get<SteamId>())) {
    ids.insert(entry.get<SteamId>());
    return;
  }
  const std::optional<SteamId> meant =
      entry.is_number_unsigned() ? OfAccountId(entry.get<SteamId>()) : std::nullopt;
  findings.Warning(
      fmt::format("{} is no individual account's Steam ID ({}), so it matches no player.",
                  named, kAccountRange),
      meant ? fmt::format("if it is a 32-bit account ID, write {}.", *meant)
            : "write the player's 17-digit Steam ID, 7656119...",
      kNoAccountEntries, true);
}

void CheckTextEntry(const json& entry, const std::string& named, Findings& findings) {
  const std::optional<SteamId> meant = MeantByText(entry.get<std::string>());
  findings.Warning(fmt::format("{} is a string; the plugin compares entries as numbers, so "
                               "it matches no player.", named),
                   meant ? fmt::format("write {}, without quotes.", *meant)
                         : "write Steam IDs as numbers without quotes, 7656119...",
                   kTextEntries, true);
}

// The individual accounts in `run`, whitelisted.
void AddAccounts(const IdRun& run, std::set<SteamId>& ids) {
  for (SteamId id = std::max(run.first, kFirstAccount); id <= std::min(run.last, kLastAccount);
       ++id) {
    ids.insert(id);
  }
}

void CheckFloatEntry(const json& entry, const std::string& named, std::set<SteamId>& ids,
                     Findings& findings) {
  const std::optional<IdRun> matched = IdsMatchedByFloat(entry);
  const std::string fix = "write the player's Steam ID as a whole number of 17 digits, "
                          "7656119..., without a point or an exponent.";
  if (!matched) {
    findings.Warning(fmt::format("{} is a floating number that matches no Steam ID.", named),
                     fix, kFloatEntries, true);
    return;
  }
  const bool accounts = matched->first <= kLastAccount && matched->last >= kFirstAccount;
  AddAccounts(*matched, ids);
  if (matched->size() == 1 && accounts) {
    return;
  }
  const std::string which =
      matched->size() == 1 ? fmt::format("the Steam ID {}", matched->first)
                           : fmt::format("the run of {} Steam IDs {} to {}", matched->size(),
                                         matched->first, matched->last);
  findings.Warning(
      fmt::format("{} is a floating number; the plugin compares it as a JSON number and "
                  "whitelists {}, every one that rounds to it{}.",
                  named, which, accounts ? "" : fmt::format(", none of them an individual "
                                                            "account ({})", kAccountRange)),
      fix, kFloatEntries, !accounts);
}

void CheckWhitelistEntry(const json& entry, std::size_t position, std::set<SteamId>& ids,
                         Findings& findings) {
  const std::string named = fmt::format("whitelist entry {} ({})", position, Shown(entry));
  if (entry.is_number_integer()) {
    CheckIntegerEntry(entry, named, ids, findings);
  } else if (entry.is_number_float()) {
    CheckFloatEntry(entry, named, ids, findings);
  } else if (entry.is_string()) {
    CheckTextEntry(entry, named, findings);
  } else {
    findings.Warning(fmt::format("{} is {} and can match nobody.", named, KindOf(entry)),
                     "write Steam IDs as numbers, 7656119..., separated by commas.",
                     kNobodyEntries, true);
  }
}

// The plugin walks "Whitelist" where it stands, as the JSON library iterates
// a value.
std::set<SteamId> CheckWhitelist(const json& config, Findings& findings) {
  const json* found = FindWhitelist(config);
  if (found == nullptr) {
    return {};
  }
  const json& whitelist = *found;
  const std::string fix(config_key::kWhitelist.fix);
  if (whitelist.is_object()) {
    findings.Warning("\"Whitelist\" is an object, not an array; only the values of its "
                     "members are used.", fix);
  } else if (whitelist.is_null()) {
    findings.Warning("\"Whitelist\" is null, not an array; nobody is whitelisted.", fix);
  } else if (!whitelist.is_array()) {
    findings.Warning(fmt::format("\"Whitelist\" is {}, not an array; it is used as a list of "
                                 "that one value.", KindOf(whitelist)),
                     fix);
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

// The plugin's first reading, of "Whitelist", is the one that fails when the
// top level is not an object. Whether it succeeds; the error when not.
bool IsScreenable(const json& config, Findings& findings) {
  try {
    FindWhitelist(config);
    return true;
  } catch (const json::type_error&) {
    findings.Error(
        fmt::format("the top level is {}, not an object, so no player can be screened.",
                    KindOf(config)),
        "write the settings inside { }: {\"APIKey\": \"<your key>\", \"Whitelist\": []}.");
    return false;
  }
}

// Each of `keys` through the reading its record names; then, where the
// plugin can use the value, through check-config's own checks of the key,
// for the values it reads that are wrong all the same. Returns the Steam IDs
// whitelisted.
std::set<SteamId> JudgeValues(json& config, std::span<const ConfigKey> keys,
                              Findings& findings) {
  std::set<SteamId> ids;
  for (const ConfigKey& key : keys) {
    if (!ReadsValue(config, key, findings)) {
      continue;
    }
    if (key.name == config_key::kApiKey.name) {
      // The plugin sends the key unchanged.
      CheckKeyText(ReadApiKey(config), findings);
    } else if (key.name == config_key::kKickMessage.name) {
      CheckKickMessage(ReadKickMessage(config), findings);
    } else if (key.name == config_key::kWhitelist.name) {
      ids = CheckWhitelist(config, findings);
    }
  }
  return ids;
}

}  // namespace

std::string SteamIdProblem(const std::string& text, SteamId& id) {
  if (const auto decimal = Decimal(text); decimal && IsAccount(*decimal)) {
    id = *decimal;
    return {};
  }
  const std::optional<SteamId> meant = MeantByText(text);
  if (meant) {
    return fmt::format("\"{}\" is written in another of Steam's notations; ask for {}.",
                       text, *meant);
  }
  const auto decimal = Decimal(text);
  if (!decimal) {
    return fmt::format("\"{}\" is not a Steam ID; ask for the player's 17-digit Steam "
                       "ID, 7656119...", text);
  }
  const std::optional<SteamId> account = OfAccountId(*decimal);
  return fmt::format("{} is no individual account's Steam ID ({}); {}", text, kAccountRange,
                     account ? fmt::format("if it is a 32-bit account ID, ask for {}.", *account)
                             : std::string("ask for the player's 17-digit Steam ID, 7656119..."));
}

std::string PathProblem(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(ToFileSystemPath(path), error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return fmt::format("{}: there is no such file", path);
  }
  if (status.type() == std::filesystem::file_type::directory) {
    return fmt::format("{}: is a folder, not a config file", path);
  }
  if (const std::string problem = UnreadableConfig(path); !problem.empty()) {
    return fmt::format("{}: {}", path, problem);
  }
  if (!std::ifstream(ToFileSystemPath(path)).is_open()) {
    return fmt::format("{}: cannot be read", path);
  }
  return {};
}

std::string UnreadableConfig(const std::string& path) {
  return UnreadableFile(path, kLargestConfig, "a config file");
}

std::vector<Finding> CheckConfig(const std::string& path, std::span<const ConfigKey> keys) {
  Findings findings;
  std::optional<json> config = ParseLikeThePlugin(path, findings);
  if (!config) {
    return findings.Take();
  }
  CheckStrictly(path, findings);
  if (!IsScreenable(*config, findings)) {
    return findings.Take();
  }
  const std::set<SteamId> ids = JudgeValues(*config, keys, findings);
  CheckKeys(*config, keys, findings);
  const bool has_error = findings.HasError();
  std::vector<Finding> list = findings.Take();
  if (!has_error) {
    list.push_back(Finding{Finding::Kind::kNote, CountLine(ids.size()), {}});
  }
  return list;
}

std::vector<Finding> ReadAskConfig(const std::string& path, AskConfig& ask) {
  Findings findings;
  std::optional<json> config = ParseLikeThePlugin(path, findings);
  if (!config || !IsScreenable(*config, findings)) {
    return findings.Take();
  }
  JudgeValues(*config, std::span(&config_key::kApiKey, 1), findings);
  if (!findings.HasError()) {
    ask.key = ReadApiKey(*config);
    if (FindWhitelist(*config) != nullptr) {
      // Moved, not copied: a copy recurses as deep as the whitelist nests.
      ask.whitelist = std::move(*config->find(config_key::kWhitelist.name));
    }
  }
  return findings.Take();
}

void PrintFindings(const std::string& path, const std::vector<Finding>& findings,
                   std::FILE* to) {
  for (const Finding& finding : findings) {
    const char* label = finding.kind == Finding::Kind::kError     ? "error"
                        : finding.kind == Finding::Kind::kWarning ? "warning"
                                                                  : "note";
    // A finding may quote the file: a setting's name holding an escape
    // sequence, say. Shown as the plugin shows outside text, it stays one
    // line of text.
    fmt::print(to, "{}: {}: {}\n", path, label, ShownText(finding.text).Text());
    if (!finding.fix.empty()) {
      fmt::print(to, "{}: fix: {}\n", path, ShownText(finding.fix).Text());
    }
  }
}

int ExitCode(const std::vector<Finding>& findings, bool strict) {
  for (const Finding& finding : findings) {
    if (finding.kind == Finding::Kind::kError ||
        (strict && finding.kind == Finding::Kind::kWarning)) {
      return 1;
    }
  }
  return 0;
}
