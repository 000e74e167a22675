// check-config's judging of a key by its record alone: a key that no code of
// the admin tool names, added as a new key is added (a reader and a record
// naming it), has its values judged through that reader.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/ConfigKeys.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"

using lendwatch::ConfigKey;
using lendwatch::Reading;
using lendwatch::kConfigKeys;
using lendwatch::tool::CheckConfig;
using lendwatch::tool::Finding;
using lendwatch::tool::Label;
using lendwatch::tool::Rendered;

namespace {

using nlohmann::json;

constexpr char kKey[] = "0123456789ABCDEF0123456789ABCDEF";

// A key the plugin does not read, written as a reader of the plugin's would
// be: it must be given, and as a whole number of seconds up to 600. The JSON
// library's own extraction would take -5 and 2.5 as numbers, so the reader
// tests the value itself.
unsigned ReadKickDelaySeconds(const json& config) {
  const json& value = config.at("KickDelaySeconds");
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 600) {
    throw std::out_of_range("KickDelaySeconds is not a whole number of seconds up to 600");
  }
  return value.get<unsigned>();
}

constexpr ConfigKey kKickDelaySeconds{
    "KickDelaySeconds", json::value_t::number_unsigned, "whole number of seconds, 0 to 600",
    std::nullopt,
    "how long a player with a lent copy plays before the kick",
    Reading<ReadKickDelaySeconds>, "a whole number of seconds from 0 to 600",
    "no player can be kicked", "write the seconds as a whole number without quotes: "
    "\"KickDelaySeconds\": 30."};

// The keys the plugin reads, and the new one.
std::vector<ConfigKey> WithKickDelay() {
  std::vector<ConfigKey> keys(std::begin(kConfigKeys), std::end(kConfigKeys));
  keys.push_back(kKickDelaySeconds);
  return keys;
}

// The findings on a file of `settings`, each as "error: TEXT | FIX".
std::vector<std::string> Judged(const json& settings, std::span<const ConfigKey> keys) {
  // One file per test: ctest runs the tests of this suite side by side.
  const std::string path = testing::TempDir() +
                           testing::UnitTest::GetInstance()->current_test_info()->name() +
                           ".json";
  std::ofstream(path) << settings.dump();
  std::vector<std::string> lines;
  for (const Finding& finding : CheckConfig(path, keys)) {
    lines.push_back(std::string(Label(finding.severity())) + ": " + finding.text +
                    (finding.fix ? " | " + Rendered(*finding.fix) : ""));
  }
  return lines;
}

json WithDelay(const json& delay) { return {{"APIKey", kKey}, {"KickDelaySeconds", delay}}; }

constexpr char kFix[] = " | yours to do: write the seconds as a whole number without quotes: "
                        "\"KickDelaySeconds\": 30.";

TEST(CheckConfigTest, ANewKeysValuesAreJudgedThroughItsRecordsReader) {
  const struct {
    json delay;
    const char* shown;
  } refused[] = {{"ten", "a string"}, {-5, "-5"},     {2.5, "2.5"},
                 {601, "601"},        {nullptr, "null"}, {json::array({1}), "an array"}};
  for (const auto& [delay, shown] : refused) {
    EXPECT_THAT(Judged(WithDelay(delay), WithKickDelay()),
                testing::ElementsAre(std::string("error: \"KickDelaySeconds\" is ") + shown +
                                     ", not a whole number of seconds from 0 to 600, so no "
                                     "player can be kicked." + kFix))
        << delay;
  }
  EXPECT_THAT(Judged({{"APIKey", kKey}}, WithKickDelay()),
              testing::ElementsAre(std::string("error: \"KickDelaySeconds\" is missing, so no "
                                               "player can be kicked.") + kFix));
  for (const json& delay : {json(0), json(600)}) {
    EXPECT_THAT(Judged(WithDelay(delay), WithKickDelay()),
                testing::ElementsAre("note: 0 Steam IDs are whitelisted."))
        << delay;
  }
}

// The new record is the test's own: judged by the records the plugin
// ships, the file's key is one the plugin never reads.
TEST(CheckConfigTest, TheShippedRecordsLeaveTheNewKeyUnread) {
  EXPECT_THAT(Judged(WithDelay("ten"), kConfigKeys),
              testing::ElementsAre(
                  "warning: the plugin never reads \"KickDelaySeconds\". | yours to do: delete it, or "
                  "correct its name: the plugin reads \"APIKey\", \"KickMessage\" and \"Whitelist\".",
                  "note: 0 Steam IDs are whitelisted."));
}

}  // namespace
