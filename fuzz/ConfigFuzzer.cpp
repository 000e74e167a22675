// Fuzzes config.json: the input is the file's bytes. The plugin loads it,
// one player starts and, when a share check went out, its answer names a
// lender, so that every lookup of the configuration runs: the whitelist and
// the API key at the start, the kick message at the kick. Whatever the file
// holds, every line written is one line of text of bounded length: a load
// error quotes the file's bytes only as shown text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "fuzz/FuzzChecks.h"
#include "hosts/recording/RecordingHost.h"
#include "plugin/DllMain.h"
#include "plugin/ShownText.h"

using lendwatch::Config;
using lendwatch::ShownText;

namespace {

constexpr SteamId kPlayer = 76561198000000001;

std::filesystem::path ServerDir() {
  static const std::filesystem::path dir = [] {
    auto made = std::filesystem::temp_directory_path() /
                ("lendwatch-config-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made / "ArkApi/Plugins/Lendwatch");
    return made;
  }();
  return dir;
}

// The longest line a load or a screening can write: the time, logger and
// level, the longest context, then the reason shown at its bound with the
// largest size named.
constexpr std::size_t kLongestLine =
    sizeof("12/18/26 10:20 [Lendwatch][error] Player start not screened: ") - 1 +
    ShownText::kBound + sizeof("... (18446744073709551615 bytes in all)") - 1;

void WriteConfig(const std::uint8_t* data, std::size_t size) {
  std::ofstream file(ServerDir() / "ArkApi/Plugins/Lendwatch/config.json",
                     std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  recording_host::Host& host = recording_host::Host::Get();
  host.Reset();
  const auto sink = std::make_shared<recording_host::CaptureSink>();
  host.sinks = {sink};
  host.current_dir = ServerDir().string();
  WriteConfig(data, size);
  Config = nullptr;

  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  recording_host::Controller* player = host.Join(kPlayer);
  host.StartPlayer(player);
  fuzz::Require(host.starts.size() == 1,
                "the game's own StartNewShooterPlayer did not run once");
  fuzz::Require(host.RequestCount() <= 1, "more than one share check");
  if (host.RequestCount() == 1) {
    host.Answer(0, true,
                R"({"response":{"lender_steamid":"76561198000000002"}})");
  }
  fuzz::Require(host.kicks.size() <= 1, "more than one kick");
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);

  fuzz::RequireOneLineOfText(sink->lines, kLongestLine);
  fuzz::RequireBalancedGameMemory(host);
  host.Reset();
  return 0;
}
