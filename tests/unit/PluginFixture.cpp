/*
 * Builds and takes down the surroundings of one unit test: a reset recording host, cleared plugin
 * globals and a new temporary directory that the host reports as its current one. SetUp() has to
 * run first, because WriteConfig() writes below `dir`; LoadPlugin() then stores the settings there
 * and attaches the plugin through DllMain(). Players are started through the host afterwards, and
 * the plugin's log lines are read back from `sink`. TearDown() places its checks around the
 * resets, which wipe what they examine.
 */
#include "tests/unit/PluginFixture.h"

#include <stdlib.h>

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "plugin/DllMain.h"
#include "plugin/PendingChecks.h"
#include "plugin/Plugin.h"
#include "plugin/PluginLog.h"

using lendwatch::StopIgnoringAnswers;
using lendwatch::Config;
using lendwatch::GameStartNewShooterPlayer;
using lendwatch::PendingShareCheckCount;
using lendwatch::PluginLog;

void PluginFixture::SetUp() {
  host.Reset();
  ResetPluginState();
  std::string pattern =
      (std::filesystem::path(testing::TempDir()) / "lendwatch-unit-XXXXXX")
          .string();
  // mkdtemp() overwrites the six X's in place, so it needs a writable buffer, and `dir` can be set
  // only afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  host.current_dir = dir.string();
  sink = std::make_shared<recording_host::CaptureSink>();
  host.sinks = {sink};
}

void PluginFixture::TearDown() {
  // The host's reset frees what is left, so game memory is checked first.
  if (!storage_may_stay) {
    EXPECT_TRUE(host.live_blocks.empty()) << "game memory not freed";
  }
  EXPECT_EQ(host.bad_frees, 0) << "storage freed twice or never taken";
  host.Reset();
  // Counted after the host's reset, because handler copies still held by the host would keep the
  // number above zero.
  EXPECT_EQ(PendingShareCheckCount(), 0) << "handler objects outlived the host";
  ResetPluginState();
  std::filesystem::remove_all(dir);
}

std::string PluginFixture::ConfigPath() const {
  return host.current_dir + "/ArkApi/Plugins/Lendwatch/config.json";
}

void PluginFixture::WriteConfig(std::string_view content) {
  const auto folder = dir / "ArkApi" / "Plugins" / "Lendwatch";
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / "config.json", std::ios::binary);
  file.write(content.data(), std::streamsize(content.size()));
}

void PluginFixture::LoadPlugin(std::string_view config) {
  WriteConfig(config);
  ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  ASSERT_EQ(host.detours.count(recording_host::Host::kStartNewShooterPlayer), 1u);
  ASSERT_EQ(Lines(), Texts{});
}

Texts PluginFixture::Lines() const { return sink->LevelsAndMessages(); }

recording_host::Controller* PluginFixture::StartJoiningPlayer(SteamId steam_id) {
  recording_host::Controller* controller = host.Join(steam_id);
  host.StartPlayer(controller);
  return controller;
}

void ResetPluginState() {
  Config = nullptr;
  PluginLog().reset();
  GameStartNewShooterPlayer = nullptr;
  StopIgnoringAnswers();
}

std::string LenderAnswer(std::string_view lender) {
  // Doubled braces print as single ones, and `lender` goes in unescaped: "12" gives
  // {"response":{"lender_steamid":"12"}}.
  return fmt::format(R"({{"response":{{"lender_steamid":"{}"}}}})", lender);
}
