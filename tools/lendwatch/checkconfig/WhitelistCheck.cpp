#include "tools/lendwatch/checkconfig/WhitelistCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "config/ConfigKeys.h"
#include "screening/Whitelist.h"
#include "tools/lendwatch/checkconfig/JsonPlaces.h"
#include "tools/lendwatch/checkconfig/JsonWords.h"
#include "tools/lendwatch/checkconfig/SteamIdNotations.h"

namespace lendwatch::tool {

using nlohmann::json;

namespace {

// How far from a floating entry's own value the IDs it matches can lie:
// doubles of Steam IDs (below 2^64) are at most 2048 apart.
constexpr std::uint64_t kFloatReach = 2048;

// The kinds of warning a file can give once for each of its entries or
// keys, as the line that counts those not listed names them.
constexpr std::string_view kNoAccountEntries =
    "whitelist entries are no individual account's Steam ID";
constexpr std::string_view kTextEntries = "whitelist entries are strings";
constexpr std::string_view kFloatEntries = "whitelist entries are floating numbers";
constexpr std::string_view kNobodyEntries = "whitelist entries can match nobody";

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

// An integer entry outside the individual accounts matches no player.
void CheckIntegerEntry(const json& entry, const std::string& named, std::set<SteamId>& ids,
                       Findings& findings) {
  if (entry.is_number_unsigned() && IsAccount(entry.get<SteamId>())) {
    ids.insert(entry.get<SteamId>());
    return;
  }
  const std::optional<SteamId> meant =
      entry.is_number_unsigned() ? OfAccountId(entry.get<SteamId>()) : std::nullopt;
  findings.Add(
      finding::kEntryNoAccount,
      fmt::format("{} is no individual account's Steam ID ({}), so it matches no player.",
                  named, kAccountRange),
      Advice{meant ? fmt::format("if it is a 32-bit account ID, write {}.", *meant)
                   : "write the player's 17-digit Steam ID, 7656119..."},
      kNoAccountEntries);
}

// A text that names one individual account is written as its number, in
// place of the text: the plugin then compares it as meant.
void CheckTextEntry(const json& entry, const std::string& named, const Span* place,
                    Findings& findings) {
  const std::optional<SteamId> meant = MeantByText(entry.get<std::string>());
  const std::string text = fmt::format("{} is a string; the plugin compares entries as "
                                       "numbers, so it matches no player.", named);
  if (meant && place != nullptr) {
    findings.Add(finding::kEntryString, text,
                 Edits{findings.file(), {EditOf(findings.text(), place->begin, place->end,
                                                std::to_string(*meant))}},
                 kTextEntries);
  } else if (IsCustomAddress(entry.get<std::string>())) {
    findings.Add(finding::kEntryString, text + " It is a profile's custom address, which names "
                 "no Steam ID.", Advice{fmt::format("{}, and write it without quotes.", kWhereTheIdIs)},
                 kTextEntries);
  } else {
    findings.Add(finding::kEntryString, text,
                 Advice{"write Steam IDs as numbers without quotes, 7656119..."}, kTextEntries);
  }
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
    findings.Add(finding::kEntryFloatNone,
                 fmt::format("{} is a floating number that matches no Steam ID.", named),
                 Advice{fix}, kFloatEntries);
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
  findings.Add(
      accounts ? finding::kEntryFloatWide : finding::kEntryFloatNobody,
      fmt::format("{} is a floating number; the plugin compares it as a JSON number and "
                  "whitelists {}, every one that rounds to it{}.",
                  named, which, accounts ? "" : fmt::format(", none of them an individual "
                                                            "account ({})", kAccountRange)),
      Advice{fix}, kFloatEntries);
}

void CheckWhitelistEntry(const json& entry, std::size_t position, const Span* place,
                         std::set<SteamId>& ids, Findings& findings) {
  const std::string named = fmt::format("whitelist entry {} ({})", position, ShownValue(entry));
  if (entry.is_number_integer()) {
    CheckIntegerEntry(entry, named, ids, findings);
  } else if (entry.is_number_float()) {
    CheckFloatEntry(entry, named, ids, findings);
  } else if (entry.is_string()) {
    CheckTextEntry(entry, named, place, findings);
  } else {
    findings.Add(finding::kEntryOther,
                 fmt::format("{} is {} and can match nobody.", named, KindOf(entry)),
                 Advice{"write Steam IDs as numbers, 7656119..., separated by commas."},
                 kNobodyEntries);
  }
}

// Where each entry of `whitelist` stands in the file's `text`; none when
// the places found are not the entries' (the whitelist is no array).
std::vector<Span> EntryPlaces(const json& whitelist, std::string_view text) {
  const std::vector<Member> members = TopLevelMembers(text);
  const Member* member = LastNamed(members, config_key::kWhitelist.name);
  if (!whitelist.is_array() || member == nullptr) {
    return {};
  }
  std::vector<Span> places = ArrayEntries(text, member->value);
  return places.size() == whitelist.size() ? places : std::vector<Span>();
}

}  // namespace

std::set<SteamId> CheckWhitelist(const json& config, Findings& findings) {
  const json* found = FindWhitelist(config);
  if (found == nullptr) {
    return {};
  }
  const json& whitelist = *found;
  const std::string fix(config_key::kWhitelist.fix);
  if (whitelist.is_object()) {
    findings.Add(finding::kWhitelistShape, "\"Whitelist\" is an object, not an array; only the values of its "
                     "members are used.", Advice{fix});
  } else if (whitelist.is_null()) {
    findings.Add(finding::kWhitelistShape, "\"Whitelist\" is null, not an array; nobody is whitelisted.", Advice{fix});
  } else if (!whitelist.is_array()) {
    findings.Add(finding::kWhitelistShape, fmt::format("\"Whitelist\" is {}, not an array; it is used as a list of "
                                 "that one value.", KindOf(whitelist)),
                     Advice{fix});
  }
  const std::vector<Span> places = EntryPlaces(whitelist, findings.text());
  std::set<SteamId> ids;
  std::size_t position = 1;
  for (const json& entry : whitelist) {
    const Span* place = places.empty() ? nullptr : &places[position - 1];
    CheckWhitelistEntry(entry, position++, place, ids, findings);
  }
  return ids;
}

std::string CountLine(std::size_t ids) {
  return ids == 1 ? "1 Steam ID is whitelisted."
                  : fmt::format("{} Steam IDs are whitelisted.", ids);
}

}  // namespace lendwatch::tool
