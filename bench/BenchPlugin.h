// What the benchmark programs share about the plugin they drive: its
// configuration and its loading from a server folder, as the host loads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/ArkApi.h"

namespace bench {

// The first Steam ID of the benchmarks' whitelists.
constexpr SteamId kFirstId = 76561198000000000;

// A clean answer: no lender, no kick, no log line.
constexpr char kCleanAnswer[] = R"({"response":{"lender_steamid":"0"}})";

// A lender answer: the player it answers for is kicked.
constexpr char kLenderAnswer[] =
    R"({"response":{"lender_steamid":"76561198000000042"}})";

// A configuration with a valid key, a kick message and `whitelist`.
nlohmann::json ConfigWith(const std::vector<std::uint64_t>& whitelist);

// `count` IDs from kFirstId on, in order.
std::vector<std::uint64_t> FirstIds(std::size_t count);

// Writes ConfigWith(whitelist) as config.json below `server_dir`, makes it
// the host's current folder and loads the plugin, which reads that file.
void LoadPluginFrom(const std::filesystem::path& server_dir,
                    const std::vector<std::uint64_t>& whitelist = {});

}  // namespace bench
