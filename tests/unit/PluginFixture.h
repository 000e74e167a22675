// The common ground of the unit tests: a fresh recording host and a fresh
// plugin for every test, a config.json in a temporary directory, and the
// plugin's log lines as the host's sink received them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/recording/RecordingHost.h"

using Texts = std::vector<std::string>;

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  // Drops the host's handler copies and checks that every block of game
  // memory was freed exactly once.
  void TearDown() override;

  // Where the plugin looks for config.json, as it builds the path.
  std::string ConfigPath() const;

  // Writes `content` as the plugin's config.json, byte for byte.
  void WriteConfig(std::string_view content);

  // Writes config.json and delivers the attach notification. The load must
  // succeed: the detour is installed and no line is written.
  void LoadPlugin(std::string_view config);

  // The lines written so far, each as "<level> <message>".
  Texts Lines() const;

  // Starts a connected player and returns its controller.
  recording_host::Controller* StartJoiningPlayer(SteamId steam_id);

  recording_host::Host& host = recording_host::Host::Get();
  std::shared_ptr<recording_host::CaptureSink> sink;
  std::filesystem::path dir;  // the host's current directory
  // Set by a test that leaves storage behind on purpose.
  bool storage_may_stay = false;
};

// Puts the plugin's process-wide objects back as a fresh load of the library
// finds them: Config null, PluginLog empty, the game function's slot null,
// answers accepted. Stands in for the library's teardown between two tests,
// which run in one process.
void ResetPluginState();

// A share-check answer that names `lender` (a JSON string's content).
std::string LenderAnswer(std::string_view lender);
