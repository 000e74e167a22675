// The entry notifications, Load and Unload, the logger, and the wait for
// pending share checks at unload.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "config/Config.h"
#include "plugin/DllMain.h"
#include "plugin/PendingChecks.h"
#include "plugin/Plugin.h"
#include "plugin/PluginLog.h"
#include "tests/unit/PluginFixture.h"
#include "tests/unit/Samples.h"
#include "tests/unit/WaitBegun.h"

using lendwatch::Config;
using lendwatch::GameStartNewShooterPlayer;
using lendwatch::PendingShareCheckCount;
using lendwatch::PluginLog;
using lendwatch::StartNewShooterPlayerHook;
using lendwatch::UnloadWaitingAtMost;

namespace {

using namespace std::chrono_literals;

const std::string kInstall =
    std::string("InstallDetour ") + recording_host::Host::kStartNewShooterPlayer;
const std::string kRemove =
    std::string("RemoveDetour ") + recording_host::Host::kStartNewShooterPlayer;

void* HookAddress() {
  return reinterpret_cast<void*>(&StartNewShooterPlayerHook);
}

// `line` with each decimal digit shown as 'D', for comparing a line whose
// date and time vary.
std::string DigitsAsD(std::string line) {
  std::replace_if(line.begin(), line.end(),
                  [](char c) { return c >= '0' && c <= '9'; }, 'D');
  return line;
}

class LifecycleTest : public PluginFixture {};

class LifecycleOtherReasonTest : public PluginFixture,
                                 public ::testing::WithParamInterface<DWORD> {};

TEST_P(LifecycleOtherReasonTest, DoesNothingAndYieldsTrue) {
  WriteConfig(R"({"APIKey":"k"})");
  EXPECT_EQ(DllMain(nullptr, GetParam(), nullptr), TRUE);
  EXPECT_EQ(host.calls, Texts{});
  EXPECT_TRUE(Config.is_null());
  EXPECT_EQ(PluginLog(), nullptr);
}

// The thread notifications and reasons the loader does not define.
INSTANTIATE_TEST_SUITE_P(, LifecycleOtherReasonTest,
                         ::testing::Values(DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                                           4u, 100u, 0xFFFFFFFFu));

TEST_F(LifecycleTest, AttachLoadsInOrderAndInstallsTheDetour) {
  WriteConfig(R"({"APIKey":"k","Whitelist":[1]})");
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);

  EXPECT_EQ(host.calls,
            (Texts{"GetLogSinks", "GetCurrentDir", "GetHooks", kInstall}));
  EXPECT_EQ(host.detours.at(recording_host::Host::kStartNewShooterPlayer), HookAddress());
  EXPECT_EQ(reinterpret_cast<void*>(GameStartNewShooterPlayer),
            GetAddress(recording_host::Host::kStartNewShooterPlayer));
  EXPECT_EQ(Config, nlohmann::json::parse(R"({"APIKey":"k","Whitelist":[1]})"));
  ASSERT_NE(PluginLog(), nullptr);
  EXPECT_EQ(PluginLog()->name(), "Lendwatch");
  EXPECT_EQ(Lines(), Texts{});
}

TEST_F(LifecycleTest, DetachRemovesTheDetourAndKeepsTheRest) {
  LoadPlugin(R"({"APIKey":"k"})");
  host.calls.clear();
  const auto logger = PluginLog();

  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);

  EXPECT_EQ(host.calls, (Texts{"GetHooks", kRemove}));
  EXPECT_TRUE(host.detours.empty());
  EXPECT_EQ(PluginLog(), logger);
  EXPECT_EQ(Config, nlohmann::json::parse(R"({"APIKey":"k"})"));
  EXPECT_NE(GameStartNewShooterPlayer, nullptr);
  EXPECT_EQ(Lines(), Texts{});
}

struct LoadFailure {
  const char* name;
  std::optional<std::string> config;  // none: no config.json at all
  std::string line_start;
  std::string line_part;  // also somewhere in the line
};

// A key of the Steam Web API's form, which the files of the load failures
// hold where the JSON library stops.

// The runs of 8 consecutive characters of kKey that `line` holds: none in
// a line that keeps the key secret.
Texts KeyPiecesIn(std::string_view line) {
  Texts pieces;
  for (std::size_t at = 0; at + 8 <= kKey.size(); ++at) {
    if (line.find(kKey.substr(at, 8)) != std::string_view::npos) {
      pieces.push_back(kKey.substr(at, 8));
    }
  }
  return pieces;
}

void PrintTo(const LoadFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class LifecycleLoadFailureTest : public PluginFixture,
    public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LifecycleLoadFailureTest, OneErrorLineNoDetourAndDetachStillRemoves) {
  const LoadFailure& failure = GetParam();
  if (failure.config) {
    WriteConfig(*failure.config);
  }
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);

  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(sink->levels[0], spdlog::level::err);
  EXPECT_EQ(sink->messages[0].rfind(failure.line_start, 0), 0u)
      << sink->messages[0];
  EXPECT_NE(sink->messages[0].find(failure.line_part), std::string::npos)
      << sink->messages[0];
  EXPECT_EQ(KeyPiecesIn(sink->messages[0]), Texts{}) << sink->messages[0];
  EXPECT_EQ(host.CountOf(kInstall), 0);
  EXPECT_TRUE(host.detours.empty());

  // The game's starts reach the game unscreened.
  recording_host::Controller* player = host.Join(76561198000000001);
  host.StartPlayer(player);
  EXPECT_EQ(host.starts.size(), 1u);
  EXPECT_EQ(host.CountOf("GetSteamIdFromController"), 0);

  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_EQ(host.CountOf(kRemove), 1);
  EXPECT_EQ(Lines().size(), 1u);
}

const std::string kParseError = "Load failed: [json.exception.parse_error.101]";

INSTANTIATE_TEST_SUITE_P(, LifecycleLoadFailureTest,
    ::testing::Values(
        LoadFailure{"Missing", std::nullopt, "Load failed: Can't open config.json",
                    ""},
        LoadFailure{"Empty", "", kParseError, "unexpected end of input"},
        LoadFailure{"Blank", " \t\r\n ", kParseError, "unexpected end of input"},
        LoadFailure{"SyntaxError", R"({"APIKey": })", kParseError,
                    "line 1, column 12"},
        LoadFailure{"TrailingComma", R"({"APIKey":"k",})", kParseError,
                    "syntax error"},
        LoadFailure{"Comment", "// settings\n{}", kParseError, "syntax error"},
        LoadFailure{"BadByteOrderMark", "\xEF\xBB{}", kParseError,
                    "invalid BOM; must be 0xEF 0xBB 0xBF if given"},
        // The reason names the place and never quotes what the library last
        // read there: that may be the key.
        LoadFailure{"Utf16File", std::string("\xFF\xFE{\0}\0", 6), kParseError,
                    "line 1, column 1: syntax error while parsing value - invalid literal"},
        LoadFailure{"IllFormedUtf8", "{\"KickMessage\":\"\xC3\x28\"}", kParseError,
                    "line 1, column 18: syntax error while parsing value - invalid string: "
                    "ill-formed UTF-8 byte"},
        LoadFailure{"NumberBeyondDouble", R"({"Whitelist":[1e400]})",
                    "Load failed: [json.exception.out_of_range.406] number overflow", ""},
        // The key's string meets what ends a JSON string's reading.
        LoadFailure{"LineEndAfterTheKey", "{\"APIKey\": \"" + kKey + "\n\"}", kParseError,
                    "line 2, column 0: syntax error while parsing value - invalid string: "
                    "control character U+000A (LF) must be escaped"},
        LoadFailure{"CarriageReturnAfterTheKey", "{\"APIKey\": \"" + kKey + "\r\n\"}",
                    kParseError, "line 1, column 45: syntax error while parsing value - "
                    "invalid string: control character U+000D (CR) must be escaped"},
        LoadFailure{"TabAfterTheKey", "{\"APIKey\": \"" + kKey + "\t\"}", kParseError,
                    "control character U+0009 (HT) must be escaped"},
        LoadFailure{"ControlCharacterAfterTheKey", "{\"APIKey\": \"" + kKey + "\x01\"}",
                    kParseError, "control character U+0001 (SOH) must be escaped"},
        LoadFailure{"BadEscapeAfterTheKey", "{\"APIKey\": \"" + kKey + "\\q\"}", kParseError,
                    "line 1, column 46: syntax error while parsing value - invalid string: "
                    "forbidden character after backslash"},
        LoadFailure{"FileEndsInTheKey", "{\"APIKey\": \"" + kKey, kParseError,
                    "line 1, column 45: syntax error while parsing value - invalid string: "
                    "missing closing quote"},
        // A key without quotes that reads as a number beyond a double.
        LoadFailure{"UnquotedKeyBeyondDouble", "{\"APIKey\": 1E999" + kKey + "}",
                    "Load failed: [json.exception.out_of_range.406] number overflow", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// `at` made a link to `target`, in a folder that is there.
void LinkTo(const std::filesystem::path& target, const std::filesystem::path& at) {
  std::filesystem::create_directories(at.parent_path());
  std::filesystem::create_symlink(target, at);
}

// The terminal side of a pseudo-terminal that nobody writes to: a read of
// it waits, as one of a named pipe does. Open for the test's whole run.
std::filesystem::path SilentTerminal() {
  static const int controller = [] {
    const int opened = posix_openpt(O_RDWR | O_NOCTTY);
    return opened >= 0 && grantpt(opened) == 0 && unlockpt(opened) == 0 ? opened : -1;
  }();
  if (controller < 0) {
    throw std::system_error(errno, std::generic_category(), "no pseudo-terminal");
  }
  return ptsname(controller);
}

// A config.json that cannot be read fails the load with the path it was
// looked for and why it was not read, and leaves Config null. What would
// hold the load (a named pipe without a writer, a terminal) is named, as a
// device that reads endlessly (/dev/zero) is.
TEST_F(LifecycleTest, ConfigThatCannotBeReadNamesThePathAndWhy) {
  const std::string start =
      "error Load failed: Can't open config.json (looked for " + ConfigPath() + "): ";
  const std::filesystem::path path = ConfigPath();
  const struct {
    const char* name;
    void (*make)(const std::filesystem::path&);
    std::string why;
  } cases[] = {
      {"missing", [](const std::filesystem::path&) {}, "there is no such file"},
      {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directories(at); },
       "it is a folder"},
      {"a link to itself",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directories(at.parent_path());
         std::filesystem::create_symlink(at.filename(), at);
       },
       "it cannot be read (Too many levels of symbolic links)"},
      {"a named pipe",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directories(at.parent_path());
         ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
       },
       "it is a named pipe"},
      {"a link to /dev/zero", [](const std::filesystem::path& at) { LinkTo("/dev/zero", at); },
       "it is a device"},
      {"a link to a terminal",
       [](const std::filesystem::path& at) { LinkTo(SilentTerminal(), at); }, "it is a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.make(path);
    sink->messages.clear();
    sink->levels.clear();
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(Lines(), Texts{start + c.why});
    EXPECT_TRUE(Config.is_null());
    EXPECT_TRUE(host.detours.empty());
  }
}

// A file that the server's account may not read is no missing file. The
// load runs in a child that has become an unprivileged user (as root, it
// drops to "nobody"), since root reads every file.
TEST_F(LifecycleTest, ConfigTheAccountMayNotReadIsSaidToBeUnreadable) {
  WriteConfig(R"({"APIKey":"k"})");
  std::filesystem::permissions(ConfigPath(), std::filesystem::perms::none);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all |
                                        std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_exec);
  const Texts line = {"error Load failed: Can't open config.json (looked for " +
                      ConfigPath() + "): it cannot be read (Permission denied)"};
  EXPECT_EXIT(
      {
        constexpr id_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
          std::_Exit(2);
        }
        DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
        for (const std::string& text : Lines()) {
          std::fprintf(stderr, "%s\n", text.c_str());
        }
        std::_Exit(Lines() == line && host.detours.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Elsewhere than on Windows a folder's name is its bytes: a server folder
// named in Latin-1, which is not UTF-8, is where config.json is looked for,
// and the line that finds none there names it in UTF-8, with U+FFFD in place
// of each byte that is not UTF-8.
TEST_F(LifecycleTest, FolderNamedInBytesThatAreNotUtf8) {
  const std::string server = host.current_dir;
  host.current_dir = server + "/Serveur \xE9t\xE9";
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(Lines(), Texts{"error Load failed: Can't open config.json (looked for " +
                           server + "/Serveur \uFFFDt\uFFFD/ArkApi/Plugins/"
                           "Lendwatch/config.json): there is no such file"});

  sink->messages.clear();
  sink->levels.clear();
  const std::filesystem::path folder(host.current_dir + "/ArkApi/Plugins/Lendwatch");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "config.json") << R"({"APIKey":"k"})";
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(Lines(), Texts{});
  EXPECT_EQ(Config, nlohmann::json::parse(R"({"APIKey":"k"})"));
  EXPECT_EQ(host.detours.count(recording_host::Host::kStartNewShooterPlayer), 1u);
}

class LifecycleLoadSuccessTest : public PluginFixture,
                                 public ::testing::WithParamInterface<
                            std::pair<const char*, std::string>> {};

TEST_P(LifecycleLoadSuccessTest, LoadsTheFirstValue) {
  LoadPlugin(GetParam().second);
  EXPECT_EQ(Config, nlohmann::json::parse(R"({"APIKey":"k"})"));
}

INSTANTIATE_TEST_SUITE_P(, LifecycleLoadSuccessTest,
    ::testing::Values(
        std::pair{"ByteOrderMark", std::string("\xEF\xBB\xBF{\"APIKey\":\"k\"}")},
        std::pair{"SecondObject", std::string(R"({"APIKey":"k"} {"APIKey":"x"})")},
        std::pair{"StrayWords", std::string("{\"APIKey\":\"k\"}\nnot json ]")},
        std::pair{"CrLfAndTabs", std::string("\r\n\t{\"APIKey\":\r\n\"k\"}\r\n")}),
    [](const auto& info) { return std::string(info.param.first); });

TEST_F(LifecycleTest, ReadsConfigOnlyFromThePluginFolderBelowTheCurrentDir) {
  for (const char* wrong_place :
       {"config.json", "ArkApi/Plugins/config.json",
        "ArkApi/plugins/Lendwatch/config.json",
        "ArkApi/Plugins/Lendwatch/Config.json"}) {
    const auto path = dir / wrong_place;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << R"({"APIKey":"k"})";
  }
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(Lines(), Texts{"error Load failed: Can't open config.json (looked "
                           "for " + ConfigPath() + "): there is no such file"});

  sink->messages.clear();
  sink->levels.clear();
  LoadPlugin(R"({"APIKey":"k"})");
}

// Formats `message` at `level` for the given local time, through the
// logger's own sinks and the formatters the logger gave them.
void LogAt(std::time_t when, spdlog::level::level_enum level,
           std::string_view message) {
  const auto& logger = PluginLog();
  const spdlog::details::log_msg msg(std::chrono::system_clock::from_time_t(when),
                                     spdlog::source_loc{}, logger->name(), level,
                                     message);
  for (const auto& logger_sink : logger->sinks()) {
    logger_sink->log(msg);
  }
}

TEST_F(LifecycleTest, LineShowsLocalDateTimeNameAndLevel) {
  // Five hours west of UTC, without daylight saving: 23:05 UTC is 18:05.
  const char* old_tz = getenv("TZ");
  const std::optional<std::string> saved_tz =
      old_tz ? std::optional<std::string>(old_tz) : std::nullopt;
  setenv("TZ", "EST5", 1);
  tzset();
  LoadPlugin("{}");

  std::tm utc{};
  utc.tm_year = 2025 - 1900;
  utc.tm_mon = 1;
  utc.tm_mday = 3;
  utc.tm_hour = 23;
  utc.tm_min = 5;
  utc.tm_sec = 42;
  LogAt(timegm(&utc), spdlog::level::warn, "Disk low");
  utc.tm_year = 2031 - 1900;
  utc.tm_mon = 11;
  utc.tm_mday = 24;
  utc.tm_hour = 5;
  LogAt(timegm(&utc), spdlog::level::err, "Again");

  EXPECT_EQ(sink->lines, (Texts{"02/03/25 18:05 [Lendwatch][warning] Disk low",
                                "12/24/31 00:05 [Lendwatch][error] Again"}));

  if (saved_tz) {
    setenv("TZ", saved_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(LifecycleTest, LogsFromInfoUpAndFlushesAfterEveryLine) {
  LoadPlugin("{}");
  const auto& logger = PluginLog();
  logger->debug("dropped");
  logger->info("kept");
  logger->warn("kept too");
  EXPECT_EQ(Lines(), (Texts{"info kept", "warning kept too"}));
  EXPECT_EQ(sink->flushes, 2);
  EXPECT_EQ(DigitsAsD(sink->lines.back()),
            "DD/DD/DD DD:DD [Lendwatch][warning] kept too");
}

TEST_F(LifecycleTest, LoggerSharesTheHostsSinkObjectsInListOrder) {
  auto second = std::make_shared<recording_host::CaptureSink>();
  auto third = std::make_shared<recording_host::CaptureSink>();
  host.sinks = {third, sink, second};
  LoadPlugin("{}");
  const auto& logger = PluginLog();

  EXPECT_EQ(logger->sinks(), (std::vector<spdlog::sink_ptr>{third, sink, second}));
  EXPECT_EQ(spdlog::get("Lendwatch"), nullptr) << "logger is in a registry";

  // Later changes to the host's list do not reach the logger.
  host.sinks.push_back(std::make_shared<recording_host::CaptureSink>());
  host.sinks.erase(host.sinks.begin());
  logger->warn("to all three");
  EXPECT_EQ(logger->sinks().size(), 3u);
  for (const auto& capture : {sink, second, third}) {
    EXPECT_EQ(capture->messages, Texts{"to all three"});
  }
}

// A formatter built by the plugin would stay in the host's sinks after the
// library is gone; each sink builds its own from the pattern instead.
TEST_F(LifecycleTest, EachSinkBuildsItsOwnFormatterFromThePattern) {
  auto second = std::make_shared<recording_host::CaptureSink>();
  host.sinks = {sink, second};
  LoadPlugin("{}");
  for (const auto& capture : {sink, second}) {
    EXPECT_EQ(capture->patterns, Texts{"%D %R [%n][%l] %v"});
    EXPECT_EQ(capture->formatters_handed_over, 0);
  }
}

TEST_F(LifecycleTest, EmptySinkListGivesALoggerWithoutSinks) {
  host.sinks.clear();
  LoadPlugin(R"({"APIKey":"k"})");
  EXPECT_TRUE(PluginLog()->sinks().empty());

  // Lines go nowhere; screening and kicking go on as usual.
  StartJoiningPlayer(5);
  host.Answer(0, false, "");
  recording_host::Controller* player = StartJoiningPlayer(6);
  host.Answer(1, true, LenderAnswer("7"));
  ASSERT_EQ(host.kicks.size(), 1u);
  EXPECT_EQ(host.kicks[0].controller, player);
}

TEST_F(LifecycleTest, UnloadWaitsForTheHostsHandlerCopyAndItsLateAnswerDoesNothing) {
  LoadPlugin(R"({"APIKey":"k"})");
  StartJoiningPlayer(76561198000000001);
  ASSERT_EQ(host.RequestCount(), 1u);
  ASSERT_EQ(PendingShareCheckCount(), 1);

  // The request service answers once Unload, the detour removed, waits for
  // it, then lets go.
  WaitBegun wait_begun;
  std::atomic<bool> let_go{false};
  std::thread service([&] {
    wait_begun.Await();
    let_go = true;
    host.Answer(0, true, LenderAnswer("76561198000000002"));
  });
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_TRUE(let_go) << "Unload returned while the host held a handler";
  wait_begun.Release();
  service.join();

  EXPECT_EQ(PendingShareCheckCount(), 0);
  EXPECT_TRUE(host.kicks.empty());
  EXPECT_EQ(host.CountOf("FindPlayerFromSteamId"), 0);
  EXPECT_EQ(Lines(), Texts{});
}

// The bound runs out while the host holds handler copies: one line says how
// many, and that the host must not call them any more.
struct HeldAtBound {
  int held;
  const char* line;
};

class LifecycleUnloadBoundTest : public PluginFixture,
    public ::testing::WithParamInterface<HeldAtBound> {};

// The bound Unload ships with is held by UnloadBoundTest.cpp, a program of
// its own, as waiting it out takes its whole length.
TEST_P(LifecycleUnloadBoundTest, SaysHowManyChecksTheHostStillHolds) {
  LoadPlugin(R"({"APIKey":"k"})");
  for (int i = 0; i < GetParam().held; ++i) {
    StartJoiningPlayer(76561198000000001 + i);
  }
  host.calls.clear();
  const auto begin = std::chrono::steady_clock::now();
  UnloadWaitingAtMost(50ms);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 50ms);
  EXPECT_EQ(host.calls, (Texts{"GetHooks", kRemove}));
  EXPECT_EQ(PendingShareCheckCount(), GetParam().held);
  EXPECT_EQ(Lines(), Texts{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(, LifecycleUnloadBoundTest,
    ::testing::Values(
        HeldAtBound{1, "error Unload: 1 share check is still held by the "
                       "host; it must not call it after unloading"},
        HeldAtBound{3, "error Unload: 3 share checks are still held by the "
                       "host; it must not call them after unloading"}),
    [](const auto& info) { return std::to_string(info.param.held) + "Held"; });

// During process termination no other thread is left to let go of a
// handler copy, so Unload does not wait for one: it only removes the detour.
TEST_F(LifecycleTest, DetachAtProcessExitRemovesTheDetourWithoutWaiting) {
  LoadPlugin(R"({"APIKey":"k"})");
  StartJoiningPlayer(76561198000000001);
  host.calls.clear();
  int terminating = 1;
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, &terminating), TRUE);
  EXPECT_EQ(host.calls, (Texts{"GetHooks", kRemove}));
  EXPECT_EQ(PendingShareCheckCount(), 1);
  EXPECT_EQ(Lines(), Texts{}) << "it waited for the bound";

  // A late answer does nothing.
  host.Answer(0, true, LenderAnswer("76561198000000002"));
  EXPECT_TRUE(host.kicks.empty());
}

class LifecycleFailedRemovalTest : public PluginFixture,
    public ::testing::WithParamInterface<recording_host::Op> {};

TEST_P(LifecycleFailedRemovalTest, UnloadStillWaitsForTheHostsHandlerCopy) {
  LoadPlugin(R"({"APIKey":"k"})");
  StartJoiningPlayer(76561198000000001);
  host.calls.clear();
  host.Fail(GetParam(), recording_host::Failure::StandardError);

  WaitBegun wait_begun;
  std::atomic<bool> let_go{false};
  std::thread service([&] {
    wait_begun.Await();
    let_go = true;
    host.Release(0);
  });
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_TRUE(let_go) << "Unload returned while the host held a handler";
  wait_begun.Release();
  service.join();
  EXPECT_EQ(Lines(), Texts{"error Unload failed: injected failure"});
}

INSTANTIATE_TEST_SUITE_P(, LifecycleFailedRemovalTest,
                         ::testing::Values(recording_host::Op::GetHooks,
                                           recording_host::Op::RemoveDetour),
                         [](const auto& info) {
                           return std::string(recording_host::NameOf(info.param));
                         });

TEST_F(LifecycleTest, AnswersActAgainAfterTheNextLoad) {
  LoadPlugin(R"({"APIKey":"k"})");
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  LoadPlugin(R"({"APIKey":"k"})");

  recording_host::Controller* player = StartJoiningPlayer(76561198000000001);
  host.Answer(0, true, LenderAnswer("76561198000000002"));
  ASSERT_EQ(host.kicks.size(), 1u);
  EXPECT_EQ(host.kicks[0].controller, player);
}

}  // namespace
