/*
 * Writes a configuration to disk and loads the plugin from it, so benchmarks go through its own
 * file reading.
 */
#include "bench/BenchPlugin.h"

#include <fstream>

#include "bench/BenchHost.h"
#include "plugin/Plugin.h"

using lendwatch::Load;

namespace bench {

nlohmann::json ConfigWith(const std::vector<std::uint64_t>& whitelist) {
  return {{"APIKey", "0123456789ABCDEF0123456789ABCDEF"},
          {"KickMessage", "Lent copies may not play here."},
          {"Whitelist", whitelist}};
}

std::vector<std::uint64_t> FirstIds(std::size_t count) {
  std::vector<std::uint64_t> ids(count);
  for (std::size_t i = 0; i < count; ++i) {
    ids[i] = kFirstId + i;
  }
  return ids;
}

void LoadPluginFrom(const std::filesystem::path& server_dir,
                    const std::vector<std::uint64_t>& whitelist) {
  const auto plugin_dir = server_dir / "ArkApi/Plugins/Lendwatch";
  std::filesystem::create_directories(plugin_dir);
  // The temporary stream closes at the end of this statement, so the file is complete before Load
  // reads it.
  std::ofstream(plugin_dir / "config.json") << ConfigWith(whitelist).dump();
  // Must precede Load, which finds the folder through GetCurrentDir.
  SetCurrentDir(server_dir);
  Load();
}

}  // namespace bench
