#include "tools/lendwatch/checkconfig/SteamIdNotations.h"

#include <charconv>
#include <regex>

#include <fmt/format.h>

#include "tools/lendwatch/input/Lines.h"
#include "tools/lendwatch/input/ShownArgument.h"

namespace lendwatch::tool {

namespace {

std::optional<std::uint64_t> Decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// The Steam ID a profile's address holds, as the browser's address bar
// gives it: https://steamcommunity.com/profiles/7656119.../
std::optional<SteamId> OfProfileAddress(const std::string& text) {
  // The longest such address, with "www." and a final "/", has 66
  // characters; a longer text is none.
  if (text.size() > 66) {
    return std::nullopt;
  }
  static const std::regex kProfile(
      R"((?:https?://)?(?:www\.)?steamcommunity\.com/profiles/(\d{17})/?)",
      std::regex::icase);
  std::smatch parts;
  if (!std::regex_match(text, parts, kProfile)) {
    return std::nullopt;
  }
  const auto id = Decimal(parts[1].str());
  return id && IsAccount(*id) ? id : std::nullopt;
}

}  // namespace

bool IsCustomAddress(const std::string& text) {
  if (text.size() > 200) {
    return false;
  }
  static const std::regex kCustom(
      R"((?:https?://)?(?:www\.)?steamcommunity\.com/id/[^/]+/?)", std::regex::icase);
  return std::regex_match(text, kCustom);
}

std::optional<SteamId> MeantByText(const std::string& text) {
  if (const auto id = OfProfileAddress(text)) {
    return id;
  }
  // The longest of the other notations, "STEAM_0:1:4294967295", has 20
  // characters; a longer text is none of them.
  if (text.size() > 20) {
    return std::nullopt;
  }
  // Universes 0 and 1 are the public one (STEAM_0 is how older games wrote
  // it); the others are Steam's internal and test universes, whose
  // accounts no game server sees.
  static const std::regex kSteam2(R"(STEAM_[01]:([01]):(\d{1,10}))");
  // In its brackets, or without them both, as the command line's parser
  // leaves it.
  static const std::regex kSteam3(R"(\[U:1:(\d{1,10})\]|U:1:(\d{1,10}))");
  std::smatch parts;
  if (std::regex_match(text, parts, kSteam2)) {
    const auto y = Decimal(parts[1].str());
    const auto z = Decimal(parts[2].str());
    if (y && z) {
      if (const auto id = OfAccountId(2 * *z + *y)) {
        return id;
      }
    }
  }
  if (std::regex_match(text, parts, kSteam3)) {
    if (const auto x = Decimal(parts[parts[1].matched ? 1 : 2].str())) {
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

bool IsAccount(SteamId id) { return id >= kFirstAccount && id <= kLastAccount; }

std::optional<SteamId> OfAccountId(std::uint64_t number) {
  if (number == 0 || number > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return kAccountBase + number;
}

Problem SteamIdProblem(const std::string& text, SteamId& id) {
  if (const auto decimal = Decimal(text); decimal && IsAccount(*decimal)) {
    id = *decimal;
    return {};
  }
  if (const std::optional<SteamId> meant = MeantByText(text)) {
    id = *meant;
    return {};
  }
  if (IsCustomAddress(text)) {
    return fmt::format("{} is a profile's custom address, which names no Steam ID; {}",
                       ShownArgument(text), kWhereTheIdIs);
  }
  const auto decimal = Decimal(text);
  if (IsHiddenKey(text)) {
    return fmt::format("{} is not a Steam ID: it is the key of \"APIKey\", which stands in "
                       "the wrong place here; ask for the player's 17-digit Steam ID, "
                       "7656119..., and keep the key out of command lines, which others see",
                       ShownArgument(text));
  }
  if (!decimal) {
    return fmt::format("{} is not a Steam ID; ask for the player's 17-digit Steam "
                       "ID, 7656119...", ShownArgument(text));
  }
  const std::optional<SteamId> account = OfAccountId(*decimal);
  // Digits alone, and 20 at most, unless zeros lead them.
  return fmt::format("{} is no individual account's Steam ID ({}); {}",
                     HoldsKeyShapedText(text) ? ShownArgument(text) : text, kAccountRange,
                     account ? fmt::format("if it is a 32-bit account ID, ask for {}.", *account)
                             : std::string("ask for the player's 17-digit Steam ID, 7656119..."));
}

}  // namespace lendwatch::tool
