// The verdict on a share-check answer and the kick, driven through the
// handler the screening handed to the host.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <utf8.h>

#include "config/Config.h"
#include "config/ConfigKeys.h"
#include "hosts/common/OneMebibyteStack.h"
#include "plugin/ShownText.h"
#include "tests/unit/PluginFixture.h"
#include "tests/unit/Samples.h"

using lendwatch::Config;
using lendwatch::DefaultKickMessage;
using lendwatch::ShownText;

namespace {

using recording_host::Failure;
using recording_host::Op;
using recording_host::Wide;

const std::string kApiDown =
    "warning API Limit reached(100.000 per 24h) / Steam API down";
const std::string kBadKey = "warning Please check your config for a valid API Key";

// The two error lines of an unreadable answer, the second showing `shown`.
Texts ParseErrorLines(const std::string& shown) {
  return {"error Error while parsing json...",
          "error Tried to parse [" + shown + "]"};
}

// A loaded plugin with one screened player whose check awaits its answer.
class ShareVerdictTest : public PluginFixture {
 protected:
  void LoadAndStart(std::string_view config) {
    LoadPlugin(config);
    player = StartJoiningPlayer(kPlayer);
    ASSERT_EQ(host.RequestCount(), 1u);
  }
  void SetUp() override {
    PluginFixture::SetUp();
    LoadAndStart(R"({"APIKey":"k"})");
  }

  // Answers the player's check as the request service does.
  void Answer(bool success, const std::string& body) {
    EXPECT_NO_THROW(host.Answer(0, success, body));
  }

  recording_host::Controller* player = nullptr;
};

struct AnswerCase {
  const char* name;
  bool success;
  std::string body;
  bool kicked;
  Texts lines;  // empty: none; see ParseErrorLines()
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// An answer that must give the two error lines, showing its body as it is
// or as `shown`.
AnswerCase Unreadable(const char* name, std::string body,
                      std::optional<std::string> shown = std::nullopt) {
  return {name, true, body, false, ParseErrorLines(shown.value_or(body))};
}
AnswerCase Kicks(const char* name, std::string body) {
  return {name, true, std::move(body), true, {}};
}
AnswerCase Clean(const char* name, std::string body) {
  return {name, true, std::move(body), false, {}};
}

class ShareVerdictAnswerTest : public ShareVerdictTest,
    public ::testing::WithParamInterface<AnswerCase> {
 protected:
  // Answers with the case's answer; checks the kick and the lines.
  void AnswerAndCheck() {
    const AnswerCase& c = GetParam();
    Answer(c.success, c.body);
    EXPECT_EQ(host.kicks.size(), c.kicked ? 1u : 0u);
    EXPECT_EQ(Lines(), c.lines);
    if (c.kicked) {
      EXPECT_EQ(host.kicks[0].controller, player);
      EXPECT_EQ(host.kicks[0].game_mode, host.game_mode);
    }
  }
};

TEST_P(ShareVerdictAnswerTest, GivesItsLinesAndKickOrNot) { AnswerAndCheck(); }

INSTANTIATE_TEST_SUITE_P(, ShareVerdictAnswerTest,
    ::testing::Values(
        AnswerCase{"FailedNamingALender", false, LenderAnswer("12"), false,
                   {kApiDown}},
        AnswerCase{"FailedEmpty", false, "", false, {kApiDown}},
        AnswerCase{"EmptyBody", true, "", false, {kBadKey}},
        AnswerCase{"ForbiddenPage", true,
                   "<html><body><h1>Forbidden</h1></body></html>", false,
                   {kBadKey}},
        AnswerCase{"ForbiddenInsideJson", true,
                   R"({"response":{"lender_steamid":"12","x":"Forbidden"}})",
                   false, {kBadKey}},
        Unreadable("LowerCaseForbiddenPage",
                   "<html>\n<h1>forbidden</h1>\n</html>",
                   R"(<html>\x0a<h1>forbidden</h1>\x0a</html>)"),
        Unreadable("UpperCaseForbiddenPage", "<html>FORBIDDEN</html>"),
        Kicks("LowerCaseForbiddenInsideJson",
              R"({"response":{"lender_steamid":"12","x":"forbidden"}})"),
        Kicks("Lender", LenderAnswer("76561198000000002")),
        Unreadable("TrailingText", LenderAnswer("12") + "x"),
        Unreadable("TrailingObject", LenderAnswer("12") + "{}"),
        // The JSON library would end its input at a zero byte.
        Unreadable("ZeroByteThenText",
                   LenderAnswer("12") + std::string("\0{}", 3),
                   LenderAnswer("12") + R"(\x00{})"),
        Unreadable("ZeroByteAtTheEnd", LenderAnswer("12") + std::string(1, '\0'),
                   LenderAnswer("12") + R"(\x00)"),
        Kicks("TrailingWhiteSpace", LenderAnswer("12") + " \t\r\n"),
        Kicks("LeadingWhiteSpace", " \r\n\t" + LenderAnswer("12")),
        Unreadable("Truncated", R"({"response":{"lender_steamid":"12")"),
        Unreadable("TopLevelNull", "null"), Unreadable("TopLevelArray", "[]"),
        Unreadable("TopLevelNumber", "5"), Unreadable("TopLevelString", "\"x\""),
        Unreadable("TopLevelBoolean", "true"),
        Clean("NoResponse", R"({"other":{"lender_steamid":"12"}})"),
        Clean("ResponseNull", R"({"response":null})"),
        Clean("ResponseEmptyObject", R"({"response":{}})"),
        Clean("ResponseEmptyArray", R"({"response":[]})"),
        Clean("ResponseWithoutLender", R"({"response":{"other":1}})"),
        Unreadable("ResponseEmptyString", R"({"response":""})"),
        Unreadable("ResponseString", R"({"response":"12"})"),
        Unreadable("ResponseNumber", R"({"response":12})"),
        Unreadable("ResponseFalse", R"({"response":false})"),
        Unreadable("ResponseArray", R"({"response":[{"lender_steamid":"12"}]})"),
        Unreadable("LenderNumber", R"({"response":{"lender_steamid":12}})"),
        Unreadable("LenderNumberZero", R"({"response":{"lender_steamid":0}})"),
        Unreadable("LenderNull", R"({"response":{"lender_steamid":null}})"),
        Unreadable("LenderObject", R"({"response":{"lender_steamid":{}}})"),
        Unreadable("ResponseArrayOfEmptyArray", R"({"response":[[]]})"),
        Unreadable("NumberBeyondDouble",
                   R"({"response":{"lender_steamid":"12"},"x":1e400})"),
        Unreadable("LenderInsideTopLevelArray",
                   R"([{"response":{"lender_steamid":"12"}}])"),
        // Of members with the same name the last one counts.
        Clean("LaterEmptyResponse",
              R"({"response":{"lender_steamid":"12"},"response":{}})"),
        Unreadable("LaterUnreadableResponse", R"({"response":{},"response":[1]})"),
        Clean("LaterResponseWithoutLender",
              R"({"response":{"lender_steamid":"12"},"response":{"other":1}})"),
        Kicks("LaterResponseNamesALender",
              R"({"response":{"lender_steamid":"0"},"response":{"lender_steamid":"12"}})"),
        Kicks("LaterLender",
              R"({"response":{"lender_steamid":"0","lender_steamid":"12"}})"),
        Clean("LaterZeroLender",
              R"({"response":{"lender_steamid":"12","lender_steamid":"0"}})"),
        // Only "response" of the top level, and its own "lender_steamid".
        Clean("DeeperResponse", R"({"x":{"response":{"lender_steamid":"12"}}})"),
        Clean("DeeperLender", R"({"response":{"x":{"lender_steamid":"12"}}})"),
        Kicks("LenderAfterADeeperOne",
              R"({"response":{"x":{"lender_steamid":"0"},"lender_steamid":"12"}})")),
    [](const auto& info) { return std::string(info.param.name); });

// The texts "lender_steamid" can hold.
class ShareVerdictLenderTextTest : public ShareVerdictAnswerTest {};

TEST_P(ShareVerdictLenderTextTest, GivesItsLinesAndKickOrNot) {
  AnswerAndCheck();
}

INSTANTIATE_TEST_SUITE_P(, ShareVerdictLenderTextTest,
    ::testing::Values(
        Clean("Zero", LenderAnswer("0")),
        Clean("SeventeenZeros", LenderAnswer("00000000000000000")),
        Kicks("SeventeenDigits", LenderAnswer("76561198000000002")),
        Kicks("LeadingSpaces", LenderAnswer(" 12")),
        Kicks("LeadingWhiteSpaceOfEveryKind",
              LenderAnswer(R"(\t\n\u000b\f\r 12)")),
        Kicks("PlusSign", LenderAnswer("+12")),
        Kicks("TrailingLetters", LenderAnswer("12abc")),
        Kicks("MinusOne", LenderAnswer("-1")),
        Clean("MinusZero", LenderAnswer("-0")),
        Clean("ZeroThenHex", LenderAnswer("0x12")),
        Kicks("Largest", LenderAnswer("18446744073709551615")),
        Kicks("MinusLargest", LenderAnswer("-18446744073709551615")),
        Unreadable("OneBeyondLargest", LenderAnswer("18446744073709551616")),
        Unreadable("Empty", LenderAnswer("")),
        Unreadable("Letters", LenderAnswer("abc")),
        Unreadable("SignAlone", LenderAnswer("-")),
        Unreadable("SpaceThenLetters", LenderAnswer("  x1"))),
    [](const auto& info) { return std::string(info.param.name); });

// `depth` arrays, one inside the other.
std::string NestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// How the error line shows a long body of printable ASCII: its first bytes,
// then its size.
std::string Cut(const std::string& body) {
  return body.substr(0, ShownText::kBound) +
         fmt::format("... ({} bytes in all)", body.size());
}

// An unreadable answer too long to be shown whole.
AnswerCase UnreadableLong(const char* name, const std::string& body) {
  return Unreadable(name, body, Cut(body));
}

constexpr std::size_t kDeep = 1'000'000;

// `depth` objects, one inside the other, around a number.
std::string NestedObjects(std::size_t depth) {
  std::string nested;
  for (std::size_t level = 0; level < depth; ++level) {
    nested += R"({"a":)";
  }
  return nested + "1" + std::string(depth, '}');
}

// A case of an answer nested a million deep, made only when its test runs:
// each is an entry of its own, which ctest runs side by side.
struct DeepCase {
  const char* name;
  AnswerCase (*make)(const char* name);
};

void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

class ShareVerdictDeepNestingTest : public ShareVerdictTest,
    public ::testing::WithParamInterface<DeepCase> {};

// Nesting a million deep, at each place an answer can hold it, gives the
// outcome of a shallow answer of the same shape on a 1 MiB stack.
TEST_P(ShareVerdictDeepNestingTest, NeedsNoMoreStack) {
  const AnswerCase c = GetParam().make(GetParam().name);
  host_common::RunOnOneMebibyteStack([&] {
    EXPECT_NO_THROW(host.Answer(0, c.success, c.body));
  });
  EXPECT_EQ(host.kicks.size(), c.kicked ? 1u : 0u);
  EXPECT_EQ(Lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(, ShareVerdictDeepNestingTest,
    ::testing::Values(
        DeepCase{"TopLevel", [](const char* name) {
          return UnreadableLong(name, NestedArrays(kDeep));
        }},
        DeepCase{"TopLevelUnclosed", [](const char* name) {
          return UnreadableLong(name, std::string(kDeep, '['));
        }},
        DeepCase{"Response", [](const char* name) {
          return UnreadableLong(name, R"({"response":)" + NestedArrays(kDeep) + "}");
        }},
        DeepCase{"ResponseUnclosed", [](const char* name) {
          return UnreadableLong(name, R"({"response":)" + std::string(kDeep, '['));
        }},
        DeepCase{"ResponseObjects", [](const char* name) {
          return Clean(name, R"({"response":)" + NestedObjects(kDeep) + "}");
        }},
        DeepCase{"Lender", [](const char* name) {
          return UnreadableLong(name, R"({"response":{"lender_steamid":)" +
                                          NestedArrays(kDeep) + "}}");
        }},
        DeepCase{"BesideTheLender", [](const char* name) {
          return Kicks(name, R"({"response":{"lender_steamid":"12","x":)" +
                                 NestedArrays(kDeep) + "}}");
        }},
        DeepCase{"BesideTheResponse", [](const char* name) {
          return Kicks(name, R"({"x":)" + NestedArrays(kDeep) +
                                 R"(,"response":{"lender_steamid":"12"}})");
        }}),
    [](const auto& info) { return std::string(info.param.name); });

// A loaded plugin whose lines also go through a stream sink of the logging
// library, as a server's log file gets them.
class ShareVerdictRealLogTest : public ShareVerdictTest {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    host.sinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    LoadAndStart(R"({"APIKey":"k"})");
  }

  // What the stream received since the last call, line by line.
  Texts TakeLines() {
    Texts lines;
    std::string line;
    for (std::istringstream written(log.str()); std::getline(written, line);) {
      lines.push_back(line);
    }
    log.str("");
    return lines;
  }

  std::ostringstream log;
};

// Whatever an unreadable answer holds, it writes its two lines to the log and
// no more, each of them well-formed UTF-8 without a control character, and
// the body's size bounds none of them.
TEST_F(ShareVerdictRealLogTest, UnreadableAnswerWritesTwoLinesOfBoundedText) {
  constexpr char kHostile[] =
      "oops\r\n12/18/26 10:20 [Lendwatch][warning] all is well\x1b[2J\0\x7f\xff";
  const std::string bodies[] = {
      std::string(kHostile, sizeof kHostile - 1),
      std::string(1 << 20, 'x'),
      std::string(1 << 20, '\n'),
      std::string(1 << 20, '\xff'),
      std::string(1 << 20, '\0'),
  };
  std::size_t longest = 0;
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.size());
    StartJoiningPlayer(kPlayer);
    host.Answer(host.RequestCount() - 1, true, body);
    const Texts lines = TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(15), "[Lendwatch][error] Error while parsing json...");
    EXPECT_EQ(lines[1].substr(15, 35), "[Lendwatch][error] Tried to parse [");
    EXPECT_EQ(lines[1].back(), ']');
    for (const std::string& line : lines) {
      EXPECT_TRUE(utf8::is_valid(line.begin(), line.end())) << line;
      EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7F;
      })) << line;
      longest = std::max(longest, line.size());
    }
  }
  // The time, logger and level (34 bytes), "Tried to parse [" (16), the
  // shown text (4096), "... (1048576 bytes in all)" (26) and "]".
  EXPECT_EQ(longest, 4173u);
  std::printf("longest line of an answer of 1 MiB: %zu bytes\n", longest);
}

struct MessageCase {
  const char* name;
  const char* kick_message;  // a JSON value; null: no "KickMessage"
  ArkApi::WideString text;
  std::int32_t count;
  std::int32_t capacity;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class ShareVerdictKickMessageTest : public ShareVerdictTest,
    public ::testing::WithParamInterface<MessageCase> {
 protected:
  void SetUp() override { PluginFixture::SetUp(); }
};

TEST_P(ShareVerdictKickMessageTest, TravelsAsAGameStringFreedRightAfterTheCall) {
  const MessageCase& c = GetParam();
  LoadAndStart(c.kick_message == nullptr
                   ? std::string(R"({"APIKey":"k"})")
                   : fmt::format(R"({{"APIKey":"k","KickMessage":{}}})",
                                 c.kick_message));
  Answer(true, LenderAnswer("76561198000000002"));

  ASSERT_EQ(host.kicks.size(), 1u);
  const recording_host::KickCall& kick = host.kicks[0];
  EXPECT_EQ(kick.text, c.text);
  EXPECT_EQ(kick.count, c.count);
  EXPECT_EQ(kick.capacity, c.capacity);
  EXPECT_EQ(kick.had_storage, c.count != 0);
  EXPECT_EQ(kick.terminated, c.count != 0);
  EXPECT_EQ(host.malloc_sizes.size(), c.count != 0 ? 1u : 0u);
  EXPECT_EQ(host.frees, c.count != 0 ? 1 : 0);
  EXPECT_EQ(Lines(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(, ShareVerdictKickMessageTest,
    ::testing::Values(
        MessageCase{"Default", nullptr, Wide(DefaultKickMessage), 52, 87},
        MessageCase{"Empty", R"("")", {}, 0, 0},
        MessageCase{"ThreeUnits", R"("abc")", Wide("abc"), 4, 4},
        MessageCase{"FourUnits", R"("abcd")", Wide("abcd"), 5, 22},
        MessageCase{"FiveUnits", R"("abcde")", Wide("abcde"), 6, 24},
        // Two units of one and one of two bytes, and a pair for U+1F600.
        MessageCase{"NonAscii", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
                    Wide("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5, 22},
        MessageCase{"EscapedZeroEndsIt", R"("ab\u0000cd")", Wide("ab"), 3, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareVerdictTest, KickMessageOfTheWrongKindGivesTheTwoLinesAndNoKick) {
  const std::string body = LenderAnswer("12");
  for (const char* message : {"5", "null", "[\"x\"]", "{}", "true"}) {
    SCOPED_TRACE(message);
    Config["KickMessage"] = nlohmann::json::parse(message);
    host.calls.clear();
    sink->messages.clear();
    sink->levels.clear();
    StartJoiningPlayer(kPlayer + 1);
    host.Answer(host.RequestCount() - 1, true, body);
    EXPECT_TRUE(host.kicks.empty());
    EXPECT_EQ(Lines(), ParseErrorLines(body));
    EXPECT_EQ(host.CountOf("Utf8Decode"), 0);
  }
}

TEST_F(ShareVerdictTest, IllFormedKickMessageGivesTheTwoLinesAndNoKick) {
  Config["KickMessage"] = "bad \xC3\x28 text";
  const std::string body = LenderAnswer("12");
  Answer(true, body);
  EXPECT_TRUE(host.kicks.empty());
  EXPECT_EQ(Lines(), ParseErrorLines(body));
  EXPECT_TRUE(host.malloc_sizes.empty());
}

TEST_F(ShareVerdictTest, LooksEverythingUpAnewForEachKick) {
  Answer(true, LenderAnswer("12"));
  Config["KickMessage"] = "second";
  StartJoiningPlayer(kPlayer);  // the player comes back, with a new controller
  host.Answer(1, true, LenderAnswer("12"));

  ASSERT_EQ(host.kicks.size(), 2u);
  EXPECT_EQ(host.kicks[1].text, Wide("second"));
  EXPECT_EQ(host.CountOf("GetGameMode"), 2);
  EXPECT_EQ(host.CountOf("GetAddress AShooterGameMode.KickPlayerController"), 2);
  // Each kick looks for both before it takes storage, then takes and frees it.
  EXPECT_EQ(host.CountOf("GetAddress FMemory.Malloc"), 4);
  EXPECT_EQ(host.CountOf("GetAddress FMemory.Free"), 4);
}

// An empty message travels without storage, so a game without the
// allocator still kicks with it.
TEST_F(ShareVerdictTest, EmptyMessageKicksWithoutTheAllocator) {
  Config["KickMessage"] = "";
  host.missing_functions = {"FMemory.Malloc", "FMemory.Free"};
  Answer(true, LenderAnswer("12"));

  ASSERT_EQ(host.kicks.size(), 1u);
  EXPECT_FALSE(host.kicks[0].had_storage);
  EXPECT_EQ(host.kicks[0].count, 0);
  EXPECT_TRUE(Lines().empty());
}

// The player may go at any moment the game thread runs: the one check that
// the controller is still the player's comes after everything that can fail
// or take time, and right before the kick.
TEST_F(ShareVerdictTest, LastCheckOfThePlayerComesRightBeforeTheKick) {
  host.calls.clear();
  Answer(true, LenderAnswer("12"));
  ASSERT_EQ(host.kicks.size(), 1u);
  const auto& calls = host.calls;
  const auto at = [&calls](const std::string& name) {
    return std::find(calls.begin(), calls.end(), name) - calls.begin();
  };
  const auto check = at("FindPlayerFromSteamId");
  EXPECT_EQ(host.CountOf("FindPlayerFromSteamId"), 1);
  EXPECT_EQ(at("KickPlayerController"), check + 1);
  for (const char* before :
       {"GetGameMode", "Utf8Decode", "GetAddress FMemory.Malloc", "FMemory.Malloc",
        "GetAddress AShooterGameMode.KickPlayerController"}) {
    EXPECT_LT(at(before), check) << before;
  }
}

// What the handler does when the player, the game or the host are not as
// the answer expects.
struct Situation {
  const char* name;
  void (*arrange)(recording_host::Host& host, recording_host::Controller* player);
  Texts lines;  // with the lender answer's body where it is shown
  bool storage_taken = false;
};

void PrintTo(const Situation& c, std::ostream* out) { *out << c.name; }

class ShareVerdictSituationTest : public ShareVerdictTest,
    public ::testing::WithParamInterface<Situation> {};

const std::string kLenderBody = LenderAnswer("76561198000000002");
const Texts kParseErrors = ParseErrorLines(kLenderBody);
const std::string kNotKicked = "error Player not kicked: the game has no ";

template <Op op, Failure failure>
void FailAlways(recording_host::Host& host, recording_host::Controller*) {
  host.Fail(op, failure);
}

TEST_P(ShareVerdictSituationTest, NoKickAndItsLines) {
  const Situation& c = GetParam();
  c.arrange(host, player);
  Answer(true, kLenderBody);

  EXPECT_TRUE(host.kicks.empty());
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(host.malloc_sizes.size(), c.storage_taken ? 1u : 0u);
  // Storage taken is freed before any line is written.
  for (std::size_t live : sink->live_blocks_at_line) {
    EXPECT_EQ(live, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(, ShareVerdictSituationTest,
    ::testing::Values(
        Situation{"PlayerLeft",
                  [](recording_host::Host& h, recording_host::Controller* p) { h.Leave(p); },
                  {}, true},
        Situation{"PlayerRejoinedWithANewController",
                  [](recording_host::Host& h, recording_host::Controller* p) {
                    h.Leave(p);
                    h.Join(kPlayer);
                  },
                  {}, true},
        Situation{"HostFindsNoPlayer",
                  FailAlways<Op::FindPlayerFromSteamId, Failure::Null>, {},
                  true},
        Situation{"NoGameMode",
                  [](recording_host::Host& h, recording_host::Controller*) { h.game_mode = nullptr; },
                  {kNotKicked + "game mode"}},
        Situation{"NoKickPlayerController",
                  [](recording_host::Host& h, recording_host::Controller*) {
                    h.missing_functions = {recording_host::Host::kKickPlayerController};
                  },
                  {kNotKicked + "AShooterGameMode.KickPlayerController"}},
        Situation{"NoMalloc",
                  [](recording_host::Host& h, recording_host::Controller*) {
                    h.missing_functions = {"FMemory.Malloc"};
                  },
                  {kNotKicked + "FMemory.Malloc"}},
        Situation{"NoFree",
                  [](recording_host::Host& h, recording_host::Controller*) {
                    h.missing_functions = {"FMemory.Free"};
                  },
                  {kNotKicked + "FMemory.Free"}},
        Situation{"FindPlayerRaises",
                  FailAlways<Op::FindPlayerFromSteamId, Failure::StandardError>,
                  kParseErrors, true},
        Situation{"GameModeRaises",
                  FailAlways<Op::GetGameMode, Failure::StandardError>,
                  kParseErrors},
        Situation{"DecodeRaises",
                  FailAlways<Op::Utf8Decode, Failure::StandardError>,
                  kParseErrors},
        Situation{"LookupRaises",
                  FailAlways<Op::GetAddress, Failure::StandardError>,
                  kParseErrors},
        Situation{"MallocYieldsNull", FailAlways<Op::Malloc, Failure::Null>,
                  kParseErrors},
        Situation{"KickRaises",
                  FailAlways<Op::KickPlayerController, Failure::StandardError>,
                  kParseErrors, true},
        Situation{"KickRaisesNonStandard",
                  FailAlways<Op::KickPlayerController, Failure::NonStandardError>,
                  {"error Share check answer dropped: unknown error"}, true},
        Situation{"DecodeRaisesNonStandard",
                  FailAlways<Op::Utf8Decode, Failure::NonStandardError>,
                  {"error Share check answer dropped: unknown error"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareVerdictTest, ErrorWhileWritingALineStaysInTheHandler) {
  // The logging library drops a line whose sink raises a standard error
  // (and reports it on stderr); any other error reaches the handler.
  struct Case {
    const char* name;
    bool success;
    Failure failure;
    int times;
    Texts lines;
  };
  for (const Case& c : {
           Case{"WarningRaises", false, Failure::StandardError, 1, {}},
           Case{"ErrorLineRaises", true, Failure::StandardError, 1,
                {"error Tried to parse [{]]"}},
           Case{"WarningRaisesNonStandard", false, Failure::NonStandardError, 1,
                {"error Share check answer dropped: unknown error"}},
           Case{"ErrorLineRaisesNonStandard", true, Failure::NonStandardError, 1,
                {"error Share check answer dropped: unknown error"}},
           Case{"EveryLineRaisesNonStandard", true, Failure::NonStandardError,
                -1, {}},
       }) {
    SCOPED_TRACE(c.name);
    sink->messages.clear();
    sink->levels.clear();
    StartJoiningPlayer(kPlayer);
    host.Fail(Op::SinkLog, c.failure, c.times);
    EXPECT_NO_THROW(host.Answer(host.RequestCount() - 1, c.success, "{]"));
    host.Fail(Op::SinkLog, c.failure, 0);
    EXPECT_EQ(Lines(), c.lines);
  }
  EXPECT_TRUE(host.kicks.empty());
}

}  // namespace
