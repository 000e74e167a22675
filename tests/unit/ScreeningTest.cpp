// The join screening behind the detour: the whitelist search, the share-check
// request, and the call-through of the game's own function on every outcome.
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "plugin/PendingChecks.h"
#include "screening/ShareCheckUrl.h"
#include "tests/unit/PluginFixture.h"
#include "tests/unit/Samples.h"

using lendwatch::Config;
using lendwatch::PendingShareCheckCount;
using lendwatch::SteamWebApiHost;

namespace {

using recording_host::Failure;
using recording_host::Op;

// The address a request must have. The key goes in exactly as given, without percent-encoding, so
// a key with spaces or "&" is expected to appear raw in the URL.
std::string Url(std::string_view key, SteamId steam_id) {
  return fmt::format(
      "https://{}/IPlayerService/IsPlayingSharedGame/v0001/"
      "?key={}&steamid={}&appid_playing=346110&format=json",
      SteamWebApiHost, key, steam_id);
}

struct WhitelistCase {
  const char* name;
  const char* whitelist;  // null: no "Whitelist" member
  SteamId steam_id;
  bool whitelisted;
};

void PrintTo(const WhitelistCase& c, std::ostream* out) { *out << c.name; }

class ScreeningTest : public PluginFixture {};

class ScreeningWhitelistTest : public PluginFixture,
    public ::testing::WithParamInterface<WhitelistCase> {};

// Observes the whitelist's decision through its effect: a match suppresses the request, anything
// else lets one through. The game's function must run once in both cases, and no list, however odd
// its form, may cause a log line.
TEST_P(ScreeningWhitelistTest, DecidesWhetherARequestIsMade) {
  const WhitelistCase& c = GetParam();
  LoadPlugin(c.whitelist == nullptr
                 ? std::string(R"({"APIKey":"k"})")
                 : fmt::format(R"({{"APIKey":"k","Whitelist":{}}})", c.whitelist));
  StartJoiningPlayer(c.steam_id);

  EXPECT_EQ(host.RequestCount(), c.whitelisted ? 0u : 1u);
  EXPECT_EQ(host.starts.size(), 1u);
  EXPECT_EQ(Lines(), Texts{});
}

// Numbers count as entries when they stand in an array, as an object's values or alone; strings,
// booleans, member names and numbers in an inner array do not. Negative integers match by their
// 64-bit pattern: -5 equals 2^64 - 5, which is UINT64_MAX - 4, and so does not match 5. A listed
// 5.0 does match 5.
INSTANTIATE_TEST_SUITE_P(, ScreeningWhitelistTest,
    ::testing::Values(
        WhitelistCase{"Absent", nullptr, kPlayer, false},
        WhitelistCase{"Null", "null", kPlayer, false},
        WhitelistCase{"EmptyArray", "[]", kPlayer, false},
        WhitelistCase{"EmptyObject", "{}", kPlayer, false},
        WhitelistCase{"ArrayHoldingTheId",
                      "[1, 76561198000000001, 3]", kPlayer, true},
        WhitelistCase{"ArrayOfOthers", "[76561198000000000, 76561198000000002]",
                      kPlayer, false},
        WhitelistCase{"IdAsString", R"(["76561198000000001"])", kPlayer, false},
        WhitelistCase{"IdInInnerArray", "[[76561198000000001]]", kPlayer, false},
        WhitelistCase{"SingleEqualNumber", "76561198000000001", kPlayer, true},
        WhitelistCase{"SingleOtherNumber", "76561198000000002", kPlayer, false},
        WhitelistCase{"SingleString", R"("76561198000000001")", kPlayer, false},
        WhitelistCase{"ObjectValuesHoldTheId",
                      R"({"admin": 5, "friend": 76561198000000001})", kPlayer,
                      true},
        WhitelistCase{"ObjectNamesAreIds", R"({"76561198000000001": true})",
                      kPlayer, false},
        WhitelistCase{"TrueIsNotOne", "[true]", 1, false},
        WhitelistCase{"FractionForm", "[5.0]", 5, true},
        WhitelistCase{"NegativeBelow2To63", "[-1, -5]", 5, false},
        WhitelistCase{"MinusOneIsAllOnes", "[-1]", UINT64_MAX, true},
        WhitelistCase{"MinusFiveIsTwoToThe64MinusFive", "[-5]", UINT64_MAX - 4,
                      true},
        WhitelistCase{"MostNegativeIs2To63", "[-9223372036854775808]",
                      std::uint64_t{1} << 63, true},
        WhitelistCase{"Unsigned2To63", "[9223372036854775808]",
                      std::uint64_t{1} << 63, true},
        WhitelistCase{"ZeroListed", "[0]", 0, true},
        WhitelistCase{"ZeroNotListed", "[1]", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreeningTest, FloatingWhitelistEntryMatchesTheSeventeenIdsRoundingToIt) {
  // 76561198000000000 is a double; its neighbours are 16 apart, and the IDs
  // 8 away are ties that round to it (its mantissa is even).
  constexpr SteamId kValue = 76561198000000000;
  LoadPlugin(R"({"APIKey":"k","Whitelist":[7.6561198e16]})");
  for (int offset = -10; offset <= 10; ++offset) {
    SCOPED_TRACE(offset);
    // Requests pile up over the loop, so each pass compares with the count just before its own
    // start.
    const std::size_t before = host.RequestCount();
    StartJoiningPlayer(kValue + offset);
    // At offset 8 the ID is as far from kValue as from kValue + 16 and the tie goes to kValue; at
    // offset 9 the upper neighbour is nearer (7 against 9), so the player is not matched and a
    // request is made.
    const bool whitelisted = offset >= -8 && offset <= 8;
    EXPECT_EQ(host.RequestCount() - before, whitelisted ? 0u : 1u);
  }
}

TEST_F(ScreeningTest, RequestCarriesKeyAndSteamIdInTheUrl) {
  LoadPlugin(R"({"APIKey":"k"})");
  struct Case {
    std::string key;
    SteamId steam_id;
  };
  // Covers an empty key, a key full of characters that have a meaning in URLs plus two non-ASCII
  // bytes, and the smallest and largest 64-bit IDs. None of them may hold the request back or
  // alter the text sent.
  for (const Case& c : {Case{"ABCDEF0123456789", kPlayer}, Case{"", kPlayer},
                        Case{" a b&c=d%2F/?#\xC3\x84 ", 5}, Case{"k", 0},
                        Case{"k", UINT64_MAX}}) {
    SCOPED_TRACE(c.key);
    // Changes the loaded document directly, without another load, which works because the key is
    // read from Config at each start.
    Config["APIKey"] = c.key;
    StartJoiningPlayer(c.steam_id);
    ASSERT_EQ(host.RequestCount(), 1u);
    EXPECT_EQ(host.requests[0].url, Url(c.key, c.steam_id));
    EXPECT_TRUE(host.requests[0].headers.empty());
    EXPECT_TRUE(host.requests[0].callback);
    // Empties the list so that the next case's request is again the only one, at index 0.
    host.requests.clear();
  }
}

TEST_F(ScreeningTest, LaterOfTwoApiKeysIsSent) {
  // Both members have the same name; the parser keeps the last value, so "first" is gone before
  // any player starts.
  LoadPlugin(R"({"APIKey":"first","APIKey":"second"})");
  StartJoiningPlayer(kPlayer);
  ASSERT_EQ(host.RequestCount(), 1u);
  EXPECT_EQ(host.requests[0].url, Url("second", kPlayer));
}

TEST_F(ScreeningTest, ScreenedStartAsksTheHostInOrderAndHandsOffOneCheck) {
  // The list has an entry that is not this player's, so the search runs without a match and the
  // start goes on to the request.
  LoadPlugin(R"({"APIKey":"k","Whitelist":[1]})");
  // Drops the calls recorded while the plugin loaded, since the comparison below covers the whole
  // list.
  host.calls.clear();
  StartJoiningPlayer(kPlayer);
  EXPECT_EQ(host.calls, (Texts{"GetSteamIdFromController", "RequestsGet",
                               "CreateGetRequest", "StartNewShooterPlayer"}));
  // Only the host's copy of the handler is left.
  EXPECT_EQ(PendingShareCheckCount(), 1);
  // Once the host lets go of its copy the count must reach zero; a copy kept elsewhere in the
  // plugin would hold it at 1.
  host.Release(0);
  EXPECT_EQ(PendingShareCheckCount(), 0);
}

TEST_F(ScreeningTest, SamePlayerStartedTwiceGivesTwoRequests) {
  LoadPlugin(R"({"APIKey":"k"})");
  // Joins once and starts twice, so both starts share one controller and one Steam ID. Screening
  // does not merge them: each start gets its own request and its own live handler.
  recording_host::Controller* player = host.Join(kPlayer);
  host.StartPlayer(player);
  host.StartPlayer(player);
  ASSERT_EQ(host.RequestCount(), 2u);
  EXPECT_EQ(host.requests[0].url, host.requests[1].url);
  EXPECT_EQ(PendingShareCheckCount(), 2);
}

TEST_F(ScreeningTest, HandlerIsBoundToItsOwnPlayersController) {
  LoadPlugin(R"({"APIKey":"k"})");
  recording_host::Controller* first = StartJoiningPlayer(kPlayer);
  recording_host::Controller* second = StartJoiningPlayer(kPlayer + 1);
  // The answers arrive in reverse order, and only the second player's names a lender; "0" stands
  // for none. A handler that used the wrong player's controller would kick `first` here.
  host.Answer(1, true, LenderAnswer("76561198000000009"));
  host.Answer(0, true, LenderAnswer("0"));
  ASSERT_EQ(host.kicks.size(), 1u);
  EXPECT_EQ(host.kicks[0].controller, second);
  EXPECT_NE(host.kicks[0].controller, first);
}

TEST_F(ScreeningTest, RefusedHandOffLeavesNothingBehind) {
  LoadPlugin(R"({"APIKey":"k"})");
  // The hand-off is still attempted, but the host keeps neither request nor handler. The player's
  // start goes on as usual and nothing is logged.
  host.refuse_requests = true;
  StartJoiningPlayer(kPlayer);
  EXPECT_EQ(host.CountOf("CreateGetRequest"), 1);
  EXPECT_EQ(host.RequestCount(), 0u);
  EXPECT_EQ(PendingShareCheckCount(), 0);
  EXPECT_EQ(host.starts.size(), 1u);
  EXPECT_EQ(Lines(), Texts{});
}

// Every outcome of the screening ends in one call of the game's own
// function with the six arguments as the game passed them.
struct Outcome {
  const char* name;
  const char* config;
  bool null_controller;
  void (*arrange)(recording_host::Host&);  // may be null
  // Also the expected number of live handlers, as each accepted request keeps one.
  std::size_t requests;
  Texts lines;
};

void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.name; }

class ScreeningOutcomeTest : public PluginFixture,
                             public ::testing::WithParamInterface<Outcome> {};

TEST_P(ScreeningOutcomeTest, CallsThroughOnceWithTheArgumentsUnchanged) {
  const Outcome& outcome = GetParam();
  LoadPlugin(outcome.config);
  if (outcome.arrange != nullptr) {
    // Runs after the load, because LoadPlugin() demands a load without log lines; a failure set up
    // earlier could spoil it.
    outcome.arrange(host);
  }
  APlayerController* controller =
      outcome.null_controller ? nullptr : host.Join(kPlayer);
  // Only the addresses of these two matter: the recorded pointers are compared, so swapped or
  // replaced arguments show. The flags differ from each other for the same reason.
  int value1 = 0;
  int value2 = 0;
  host.StartPlayer(controller, false, true, &value1, &value2);

  ASSERT_EQ(host.starts.size(), 1u);
  EXPECT_EQ(host.starts[0], (recording_host::StartCall{host.game_mode, controller, false,
                                                       true, &value1, &value2}));
  EXPECT_EQ(host.RequestCount(), outcome.requests);
  EXPECT_EQ(PendingShareCheckCount(), int(outcome.requests));
  EXPECT_EQ(Lines(), outcome.lines);
}

// Lists the neighbouring ID, not kPlayer, so the whitelist is searched in vain and the later steps
// are reached.
const char* kGoodConfig = R"({"APIKey":"k","Whitelist":[76561198000000002]})";
// The longer texts below are built from this one, so it must be defined before them: such objects
// are initialized from top to bottom within a file.
const std::string kNotScreened = "error Player start not screened: ";
const std::string kNotAnObject =
    kNotScreened + "config.json is not one object {...}: write the settings "
                   "inside { } and load the plugin again; run lendwatch "
                   "check-config ([json.exception.type_error.306] cannot use "
                   "value() with ";
// Left open at the end: each case appends the kind of value found and the closing bracket, such as
// "null)" for an absent key.
const std::string kNoApiKey =
    kNotScreened + "config.json has no \"APIKey\" text: write \"APIKey\": "
                   "\"<your key>\" and load the plugin again; run lendwatch "
                   "check-config ([json.exception.type_error.302] type must be "
                   "string, but is ";

template <Op op, Failure failure>
void FailAlways(recording_host::Host& host) {
  // The operation and the failure are template arguments because `arrange` is a plain function
  // pointer, which cannot carry captured values.
  host.Fail(op, failure);
}

// Settings that are valid JSON but unusable, such as [1] or {}, still load without a line; the
// error appears only when a player starts. Errors derived from the standard exception are logged
// with their own text, others as "unknown error". Cases with a message expect no request, and none
// of them stops the game's function from running.
INSTANTIATE_TEST_SUITE_P(, ScreeningOutcomeTest,
    ::testing::Values(
        Outcome{"Screened", kGoodConfig, false, nullptr, 1, {}},
        Outcome{"NullController", kGoodConfig, true, nullptr, 0, {}},
        // A null controller reads no Config, so a broken one does not show.
        Outcome{"NullControllerBrokenConfig", "[]", true, nullptr, 0, {}},
        Outcome{"Whitelisted", R"({"APIKey":"k","Whitelist":[76561198000000001]})",
                false, nullptr, 0, {}},
        Outcome{"Refused", kGoodConfig, false,
                [](recording_host::Host& h) { h.refuse_requests = true; }, 0, {}},
        Outcome{"ConfigAnArray", "[1]", false, nullptr, 0,
                {kNotAnObject + "array)"}},
        Outcome{"ConfigAString", R"("text")", false, nullptr, 0,
                {kNotAnObject + "string)"}},
        Outcome{"ConfigEmpty", "{}", false, nullptr, 0,
                {kNoApiKey + "null)"}},
        Outcome{"ApiKeyInLowerCase", R"({"apikey":"k"})", false, nullptr, 0,
                {kNoApiKey + "null)"}},
        Outcome{"ApiKeyANumber", R"({"APIKey":5})", false, nullptr, 0,
                {kNoApiKey + "number)"}},
        Outcome{"SteamIdRaises", kGoodConfig, false,
                FailAlways<Op::GetSteamIdFromController, Failure::StandardError>,
                0, {kNotScreened + "injected failure"}},
        // The Steam ID comes before any Config read.
        Outcome{"SteamIdRaisesBeforeConfigIsRead", "[1]", false,
                FailAlways<Op::GetSteamIdFromController, Failure::StandardError>,
                0, {kNotScreened + "injected failure"}},
        Outcome{"SteamIdRaisesNonStandard", kGoodConfig, false,
                FailAlways<Op::GetSteamIdFromController,
                           Failure::NonStandardError>,
                0, {kNotScreened + "unknown error"}},
        Outcome{"RequestServiceRaises", kGoodConfig, false,
                FailAlways<Op::RequestsGet, Failure::StandardError>, 0,
                {kNotScreened + "injected failure"}},
        Outcome{"HandOffRaises", kGoodConfig, false,
                FailAlways<Op::CreateGetRequest, Failure::StandardError>, 0,
                {kNotScreened + "injected failure"}},
        Outcome{"HandOffRaisesNonStandard", kGoodConfig, false,
                FailAlways<Op::CreateGetRequest, Failure::NonStandardError>, 0,
                {kNotScreened + "unknown error"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreeningTest, MissingApiKeyStopsBeforeTheRequestService) {
  LoadPlugin("{}");
  StartJoiningPlayer(kPlayer);
  // The key is looked up before the request service is asked for, so a missing one ends the
  // screening with its single error line.
  EXPECT_EQ(host.CountOf("RequestsGet"), 0);
  EXPECT_EQ(Lines().size(), 1u);
}

// The one change to Config after load: the key's lookup indexes the
// document, which adds a null "APIKey" when it is absent. The first start
// not on the whitelist adds it, later starts change nothing, and the
// whitelist beside it is untouched.
TEST_F(ScreeningTest, MissingApiKeyIsAddedAsNullByTheFirstScreenedStart) {
  LoadPlugin(R"({"Whitelist":[76561198000000002]})");
  // Shows that loading alone adds nothing, so the null member seen next comes from the player's
  // start.
  EXPECT_EQ(Config, nlohmann::json::parse(R"({"Whitelist":[76561198000000002]})"));
  StartJoiningPlayer(kPlayer);
  const auto changed =
      nlohmann::json::parse(R"({"APIKey":null,"Whitelist":[76561198000000002]})");
  EXPECT_EQ(Config, changed);
  StartJoiningPlayer(kPlayer);
  EXPECT_EQ(Config, changed);
  // The null added by the first start is no text either, so the second start fails in the same way
  // and writes its own line.
  EXPECT_EQ(Lines().size(), 2u);
}

}  // namespace
