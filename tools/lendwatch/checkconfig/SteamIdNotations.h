// The notations of Steam IDs: the 17 digits of an individual account's
// Steam ID, a 32-bit account ID, "STEAM_0:Y:Z", "[U:1:X]" and a profile's
// address. check-config judges whitelist entries by them, ask and doctor
// the IDs they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/SteamId.h"
#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

// Individual accounts: the 32-bit account IDs above 0 on top of this base.
inline constexpr SteamId kAccountBase = 76561197960265728;
inline constexpr SteamId kFirstAccount = kAccountBase + 1;
inline constexpr SteamId kLastAccount = kAccountBase + 0xFFFFFFFF;

inline constexpr const char* kAccountRange =
    "the Steam IDs of individual accounts are 76561197960265729 to 76561202255233023";

// Where the admin finds the 17-digit Steam ID of a player known by a
// profile's custom address.
inline constexpr const char* kWhereTheIdIs =
    "ask the player for the 17-digit Steam ID, 7656119..., which Steam shows on "
    "https://store.steampowered.com/account/ under the account's name";

// Whether `text` is a profile's custom address
// (https://steamcommunity.com/id/NAME/), which names no Steam ID.
bool IsCustomAddress(const std::string& text);

// Whether `id` is an individual account's Steam ID.
bool IsAccount(SteamId id);

// The Steam ID of the 32-bit account ID `number`, when it can be one.
std::optional<SteamId> OfAccountId(std::uint64_t number);

// The Steam ID that a text in one of Steam's other notations stands for:
// "STEAM_0:Y:Z", "[U:1:X]" or a profile's address. "[U:1:X]" is taken
// without its brackets too: the command line's parser takes them off an
// argument.
std::optional<SteamId> MeantByText(const std::string& text);

// Why `text`, given to ask as a Steam ID, names no individual account,
// with the ID likely meant where there is one (a 32-bit account ID); an
// none, and `id` set, when it names one: as a 17-digit Steam ID, in
// another of Steam's notations ("STEAM_0:Y:Z", "[U:1:X]") or as the
// address of the account's profile.
Problem SteamIdProblem(const std::string& text, SteamId& id);

}  // namespace lendwatch::tool
