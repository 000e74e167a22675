// Makes each host and game operation the plugin calls fail in turn, on every
// path of loading, the detour, the share-check handler and unloading, and
// checks each time that nothing escapes, that the game's StartNewShooterPlayer
// ran exactly once, that no game memory or handler was left behind, and
// that the log tells the failure as the plugin decides:
//   loading:        "Load failed: <what>"
//   screening:      "Player start not screened: <what>"
//   the verdict:    "Error while parsing json..." and "Tried to parse [<body
//                   escaped and cut>]"
//                   for a standard error, "Share check answer dropped: <what>"
//                   for any other
//   unloading:      "Unload failed: <what>"
// It also makes each allocation of the process fail in turn, outside the
// fake game's own functions and the host's record of calls, with the same
// checks.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "hosts/recording/RecordingHost.h"
#include "plugin/DllMain.h"
#include "plugin/PendingChecks.h"
#include "plugin/Plugin.h"
#include "plugin/PluginLog.h"
#include "tests/support/ReplacedAllocator.h"
#include "tests/unit/PluginFixture.h"

using lendwatch::Load;
using lendwatch::LogErrorQuietly;
using lendwatch::PendingShareCheckCount;
using lendwatch::PluginLog;
using lendwatch::Unload;

namespace {

// The plan of the process's replaced allocator. While `counting`, it counts the
// allocations made outside the host's own work (the game's functions, the
// host's record of calls) and fails the `fail_at`-th of them (from 1; 0
// fails none), and every later one too when `out_of_memory`.
struct AllocationPlan {
  std::atomic<bool> counting{false};
  long count = 0;
  long fail_at = 0;
  bool out_of_memory = false;
  bool failed = false;

  bool FailsNext() {
    ++count;
    return fail_at != 0 &&
           (count == fail_at || (out_of_memory && count > fail_at));
  }
};
AllocationPlan allocation_plan;

}  // namespace

bool replaced_allocator::Allocating() noexcept {
  AllocationPlan& plan = allocation_plan;
  if (plan.counting && !recording_host::InHostsOwnWork() && plan.FailsNext()) {
    plan.failed = true;
    return false;
  }
  return true;
}

void replaced_allocator::Freeing() noexcept {}

namespace {

// Counts (and fails) allocations while it lives.
class CountedAllocations {
 public:
  CountedAllocations() { allocation_plan.counting = true; }
  ~CountedAllocations() { allocation_plan.counting = false; }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;
};

using recording_host::Failure;
using recording_host::Op;
using Texts = std::vector<std::string>;

constexpr SteamId kPlayer = 76561198000000001;
constexpr SteamId kWhitelisted = 76561198000000002;
constexpr char kConfig[] =
    R"({"APIKey":"KEY","KickMessage":"Lent copies may not play here.",)"
    R"("Whitelist":[76561198000000002]})";
constexpr char kLenderBody[] =
    R"({"response":{"lender_steamid":"76561198000000042"}})";

// One way through the plugin: who starts, and how the share check ends.
struct Path {
  const char* name;
  bool has_controller;
  SteamId steam_id;
  bool success;
  std::string body;
  std::string shown = {};  // the body in its error line, if not as it is
};

// The body as the path's error line shows it.
std::string ShownAs(const Path& path) {
  return path.shown.empty() ? path.body : path.shown;
}

// `count` copies of `text`.
std::string Repeated(const std::string& text, std::size_t count) {
  std::string repeated;
  for (std::size_t i = 0; i < count; ++i) {
    repeated += text;
  }
  return repeated;
}

const Path kNullController{"null controller", false, 0, true, ""};
const Path kWhitelistedPlayer{"whitelisted", true, kWhitelisted, true, ""};
const Path kLender{"lender", true, kPlayer, true, kLenderBody};
const Path kClean{"clean", true, kPlayer, true,
                  R"({"response":{"lender_steamid":"0"}})"};
const Path kRequestFailed{"request failed", true, kPlayer, false, ""};
const Path kForbidden{"forbidden", true, kPlayer, true,
                      "<html><body><h1>Forbidden</h1></body></html>"};
const Path kUnreadable{"unreadable", true, kPlayer, true,
                       "<html><body>Bad gateway</body></html>"};
// Its error line is longer than the logging library formats without taking
// memory.
const Path kLongUnreadable{"long unreadable", true, kPlayer, true,
                           std::string(5000, '\n'),
                           Repeated(R"(\x0a)", 1024) + "... (5000 bytes in all)"};
const Path kAllPaths[] = {kNullController, kWhitelistedPlayer, kLender,
                          kClean, kRequestFailed, kForbidden, kUnreadable,
                          kLongUnreadable};

enum class Phase { Load, Start, Answer, Unload };
const Phase kPhases[] = {Phase::Load, Phase::Start, Phase::Answer,
                         Phase::Unload};

const char* NameOf(Phase phase) {
  switch (phase) {
    case Phase::Load: return "load";
    case Phase::Start: return "start";
    case Phase::Answer: return "answer";
    case Phase::Unload: return "unload";
  }
  return "?";
}

// A failure to inject: the `skip`-th call (from 0) of `op` within `phase`.
struct Fault {
  Phase phase;
  Op op;
  Failure failure;
  int skip = 0;
};

// What a run left behind.
struct Outcome {
  Texts lines;  // "<level> <message>"
  std::size_t starts = 0;
  bool start_unchanged = false;
  std::size_t requests = 0;
  std::size_t kicks = 0;
  std::size_t blocks_left = 0;
  int bad_frees = 0;
  bool freed_before_each_line = true;
  // The calls of each phase, as the host recorded them.
  std::map<Phase, Texts> calls;
};

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::path(testing::TempDir()) / "lendwatch-fault-XXXXXX")
            .string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "ArkApi/Plugins/Lendwatch");
    std::ofstream(dir_ / "ArkApi/Plugins/Lendwatch/config.json") << kConfig;
  }

  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Fails, one at a time, every call the plugin makes on `path` with a
  // standard and with a non-standard error, and checks each outcome.
  // Returns the operations it made fail.
  std::set<Op> SweepErrors(const Path& path);

  // The game functions GetAddress does not find in the next runs.
  std::set<std::string> missing_functions;

  // Runs `path` from load to unload, each of `faults` injected at the start
  // of its phase, and the `failing_allocation`-th allocation of the plugin's
  // calls failing (none with 0), and every later one too when
  // `out_of_memory`. Fails the test when anything escapes.
  Outcome Run(const Path& path, const std::vector<Fault>& faults = {},
              long failing_allocation = 0, bool out_of_memory = false) {
    StartFresh();
    allocation_plan.count = 0;
    allocation_plan.fail_at = failing_allocation;
    allocation_plan.out_of_memory = out_of_memory;
    allocation_plan.failed = false;
    Outcome outcome;
    recording_host::Controller* player = nullptr;
    auto phase = [&](Phase which, auto step) {
      const std::size_t first_call = host_.calls.size();
      for (const Fault& fault : faults) {
        if (fault.phase == which) {
          host_.Fail(fault.op, fault.failure, 1, fault.skip);
        }
      }
      EXPECT_NO_THROW(step()) << "in " << NameOf(which);
      outcome.calls[which].assign(host_.calls.begin() + first_call,
                                  host_.calls.end());
    };
    phase(Phase::Load, [] {
      const CountedAllocations counted;
      DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    });
    phase(Phase::Start, [&] {
      player = path.has_controller ? host_.Join(path.steam_id) : nullptr;
      const CountedAllocations counted;
      host_.StartPlayer(player, true, false, &outcome, this);
    });
    outcome.requests = host_.RequestCount();
    phase(Phase::Answer, [&] {
      if (outcome.requests == 1) {
        std::string body = path.body;
        const CountedAllocations counted;
        host_.Answer(0, path.success, std::move(body));
      }
    });
    phase(Phase::Unload, [] {
      const CountedAllocations counted;
      DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    });
    Collect(player, outcome);
    return outcome;
  }

 private:
  void StartFresh() {
    host_.Reset();
    ResetPluginState();
    sink_ = std::make_shared<recording_host::CaptureSink>();
    host_.sinks = {sink_};
    host_.current_dir = dir_.string();
    host_.missing_functions = missing_functions;
  }

  void Collect(recording_host::Controller* player, Outcome& outcome) {
    outcome.lines = sink_->LevelsAndMessages();
    for (const std::size_t live_blocks : sink_->live_blocks_at_line) {
      outcome.freed_before_each_line &= live_blocks == 0;
    }
    outcome.starts = host_.starts.size();
    const recording_host::StartCall expected{host_.game_mode, player, true, false,
                                             &outcome, this};
    outcome.start_unchanged = outcome.starts == 1 && host_.starts[0] == expected;
    outcome.kicks = host_.kicks.size();
    outcome.blocks_left = host_.live_blocks.size();
    outcome.bad_frees = host_.bad_frees;
    host_.Reset();
    EXPECT_EQ(PendingShareCheckCount(), 0) << "a handler object was leaked";
  }

  recording_host::Host& host_ = recording_host::Host::Get();
  std::shared_ptr<recording_host::CaptureSink> sink_;
  std::filesystem::path dir_;
};

// The operation of a call as the host records it ("GetAddress FMemory.Free"
// is GetAddress).
Op OpOf(const std::string& call) {
  static const std::map<std::string, Op> ops = [] {
    std::map<std::string, Op> by_name;
    for (int op = 0; op <= static_cast<int>(Op::SinkFlush); ++op) {
      by_name[recording_host::NameOf(static_cast<Op>(op))] = static_cast<Op>(op);
    }
    return by_name;
  }();
  return ops.at(call.substr(0, call.find(' ')));
}

// Whether call `index` of an answer's calls releases the kick message: the
// free, or the look-up of FMemory.Free once the storage was taken. That is
// the destructor's work; when the game cannot free, the storage stays and
// nothing is logged.
bool ReleasesKickMessage(const Texts& calls, std::size_t index) {
  const auto taken = std::find(calls.begin(), calls.end(), "FMemory.Malloc");
  const bool after_malloc = taken - calls.begin() < std::ptrdiff_t(index);
  return calls[index] == "FMemory.Free" ||
         (calls[index] == "GetAddress FMemory.Free" && after_malloc);
}

// The checks every run must pass, whatever failed.
void ExpectContained(const Outcome& outcome) {
  EXPECT_EQ(outcome.starts, 1u) << "the game's own function did not run once";
  EXPECT_TRUE(outcome.start_unchanged) << "the start's arguments changed";
  EXPECT_EQ(outcome.bad_frees, 0);
}

// The lines a standard error (or any other, when `standard` is false) gives
// in `phase`, by the plugin's decisions.
Texts FailureLines(Phase phase, bool standard, const Path& path) {
  const std::string what = standard ? "injected failure" : "unknown error";
  switch (phase) {
    case Phase::Load:
      return {"error Load failed: " + what};
    case Phase::Start:
      return {"error Player start not screened: " + what};
    case Phase::Answer:
      if (standard) {
        return {"error Error while parsing json...",
                fmt::format("error Tried to parse [{}]", ShownAs(path))};
      }
      return {"error Share check answer dropped: unknown error"};
    case Phase::Unload:
      return {"error Unload failed: " + what};
  }
  return {};
}

std::set<Op> FaultInjectionTest::SweepErrors(const Path& path) {
  std::set<Op> failed;
  const Outcome clean = Run(path);
  ExpectContained(clean);
  for (const Phase phase : kPhases) {
    const Texts& calls = clean.calls.at(phase);
    std::map<Op, int> earlier_calls;
    for (std::size_t index = 0; index < calls.size(); ++index) {
      const Op op = OpOf(calls[index]);
      const int skip = earlier_calls[op]++;
      // The game's own StartNewShooterPlayer is passed through: what it
      // raises is the game's.
      if (op == Op::StartNewShooterPlayer) {
        continue;
      }
      failed.insert(op);
      const bool in_release =
          phase == Phase::Answer && ReleasesKickMessage(calls, index);
      for (const bool standard : {true, false}) {
        SCOPED_TRACE(fmt::format("{}, {}: call {} ({} #{}) raises a {} error",
                                 path.name, NameOf(phase), index, calls[index],
                                 skip, standard ? "standard" : "non-standard"));
        const Fault fault{phase, op,
                          standard ? Failure::StandardError
                                   : Failure::NonStandardError,
                          skip};
        const Outcome outcome = Run(path, {fault});
        ExpectContained(outcome);
        EXPECT_EQ(outcome.blocks_left, in_release ? 1u : 0u);
        EXPECT_TRUE(outcome.freed_before_each_line);

        // Lines and kicks of the phases before the failure stay; the
        // failure adds its own lines, unless it struck before the logger
        // existed or inside the release.
        Texts expected = phase == Phase::Unload ? clean.lines : Texts{};
        if (op != Op::GetLogSinks && !in_release) {
          const Texts failure = FailureLines(phase, standard, path);
          expected.insert(expected.end(), failure.begin(), failure.end());
        }
        EXPECT_EQ(outcome.lines, expected);
        const bool kicked_before = phase == Phase::Unload || in_release;
        EXPECT_EQ(outcome.kicks, kicked_before ? clean.kicks : 0u);
      }
    }
  }
  return failed;
}

// Whether `line` is one the plugin writes when something fails.
bool IsFailureLine(const std::string& line) {
  for (const char* start :
       {"error Load failed: ", "error Player start not screened: ",
        "error Error while parsing json...", "error Tried to parse [",
        "error Share check answer dropped: ", "error Player not kicked: ",
        "error Unload failed: "}) {
    if (line.rfind(start, 0) == 0) {
      return true;
    }
  }
  return false;
}

// Each allocation of a run fails in turn: once only, and from then on (memory
// has run out). The game's function still runs once, game memory is
// balanced, no handler is left, and every line is the clean run's or one
// about a failure.
TEST_F(FaultInjectionTest, EveryAllocationFailingIsContained) {
  long runs = 0;
  for (const Path& path : kAllPaths) {
    SCOPED_TRACE(path.name);
    Run(path);  // once first, for the allocations made only once a process
    const Outcome clean = Run(path);
    const long allocations = allocation_plan.count;
    ASSERT_GT(allocations, 0);
    std::printf("%s: %ld allocations\n", path.name, allocations);
    for (const bool out_of_memory : {false, true}) {
      for (long failing = 1; failing <= allocations + 1; ++failing) {
        SCOPED_TRACE(fmt::format("allocation {} of {} fails{}", failing,
                                 allocations,
                                 out_of_memory ? ", and every later one" : ""));
        const Outcome outcome = Run(path, {}, failing, out_of_memory);
        EXPECT_EQ(allocation_plan.failed, failing <= allocations);
        ExpectContained(outcome);
        EXPECT_EQ(outcome.blocks_left, 0u);
        EXPECT_LE(outcome.kicks, clean.kicks);
        for (const std::string& line : outcome.lines) {
          EXPECT_TRUE(IsFailureLine(line) ||
                      std::find(clean.lines.begin(), clean.lines.end(),
                                line) != clean.lines.end())
              << line;
        }
        if (failing > allocations) {
          EXPECT_EQ(outcome.lines, clean.lines);
          EXPECT_EQ(outcome.kicks, clean.kicks);
        }
        ++runs;
      }
    }
  }
  std::printf("%ld runs, each with allocations failing\n", runs);
}

// A line about a failure that cannot be formatted for lack of memory is
// still written, from a buffer on the stack, cut to its size if it is long.
TEST_F(FaultInjectionTest, FailureLineWithoutMemoryIsStillWritten) {
  auto sink = std::make_shared<recording_host::CaptureSink>();
  PluginLog() = std::make_shared<spdlog::logger>("Lendwatch", sink);
  const std::string long_reason(300, 'x');
  for (const std::string& reason : {std::string("std::bad_alloc"), long_reason}) {
    SCOPED_TRACE(reason.size());
    sink->messages.clear();
    allocation_plan.count = 0;
    allocation_plan.fail_at = 1;
    allocation_plan.out_of_memory = false;
    allocation_plan.failed = false;
    {
      const CountedAllocations counted;
      LogErrorQuietly("Load failed", reason);
    }
    EXPECT_TRUE(allocation_plan.failed);
    const std::string line = "Load failed: " + reason;
    EXPECT_EQ(sink->messages, Texts{line.substr(0, 256)});
  }
  PluginLog().reset();
}

TEST_F(FaultInjectionTest, CleanRunsOfEveryPath) {
  struct Expected {
    const Path& path;
    Texts lines;
    std::size_t requests;
    std::size_t kicks;
  };
  const Expected cases[] = {
      {kNullController, {}, 0, 0},
      {kWhitelistedPlayer, {}, 0, 0},
      {kLender, {}, 1, 1},
      {kClean, {}, 1, 0},
      {kRequestFailed,
       {"warning API Limit reached(100.000 per 24h) / Steam API down"}, 1, 0},
      {kForbidden, {"warning Please check your config for a valid API Key"},
       1, 0},
      {kUnreadable,
       {"error Error while parsing json...",
        fmt::format("error Tried to parse [{}]", kUnreadable.body)},
       1, 0},
      {kLongUnreadable,
       {"error Error while parsing json...",
        fmt::format("error Tried to parse [{}]", kLongUnreadable.shown)},
       1, 0},
  };
  for (const Expected& expected : cases) {
    SCOPED_TRACE(expected.path.name);
    const Outcome outcome = Run(expected.path);
    ExpectContained(outcome);
    EXPECT_EQ(outcome.lines, expected.lines);
    EXPECT_EQ(outcome.requests, expected.requests);
    EXPECT_EQ(outcome.kicks, expected.kicks);
    EXPECT_EQ(outcome.blocks_left, 0u);
  }
}

TEST_F(FaultInjectionTest, EveryCallOfEveryPathRaisingIsContained) {
  std::set<Op> failed;
  for (const Path& path : kAllPaths) {
    failed.merge(SweepErrors(path));
  }
  // The sweep follows the calls the plugin really makes; it must have
  // reached every operation of loading, screening, kicking and unloading.
  const std::set<Op> expected = {
      Op::GetLogSinks, Op::GetCurrentDir, Op::GetHooks, Op::InstallDetour,
      Op::GetSteamIdFromController, Op::RequestsGet, Op::CreateGetRequest,
      Op::GetApiUtils, Op::FindPlayerFromSteamId, Op::GetGameMode,
      Op::Utf8Decode, Op::GetAddress, Op::Malloc, Op::KickPlayerController,
      Op::Free, Op::RemoveDetour};
  EXPECT_EQ(failed, expected);
}

// Operations that yield an empty result (null, false, 0, "" or nothing) in
// place of a real one, and what the plugin then does.
TEST_F(FaultInjectionTest, EmptyResultsAreHandledAsDecided) {
  struct Case {
    const char* what;
    const Path& path;
    Fault fault;
    Texts lines;
    std::size_t requests;
    std::size_t kicks;
    std::size_t blocks_left = 0;
  };
  const Case cases[] = {
      {"no log sinks: nothing is written, the rest works", kUnreadable,
       {Phase::Load, Op::GetLogSinks, Failure::Null}, {}, 1, 0},
      {"no current directory: config.json is not found", kLender,
       {Phase::Load, Op::GetCurrentDir, Failure::Null},
       {"error Load failed: Can't open config.json (looked for "
        "/ArkApi/Plugins/Lendwatch/config.json): there is no such file"},
       0, 0},
      {"the detour is refused: nothing is screened", kLender,
       {Phase::Load, Op::InstallDetour, Failure::Null}, {}, 0, 0},
      {"Steam ID 0 is screened like any other, and matches no player",
       kLender, {Phase::Start, Op::GetSteamIdFromController, Failure::Null},
       {}, 1, 0},
      {"the request is refused: no retry, no line", kLender,
       {Phase::Start, Op::CreateGetRequest, Failure::Null}, {}, 0, 0},
      {"the player left before the answer", kLender,
       {Phase::Answer, Op::FindPlayerFromSteamId, Failure::Null}, {}, 1, 0},
      {"no game mode", kLender, {Phase::Answer, Op::GetGameMode, Failure::Null},
       {"error Player not kicked: the game has no game mode"}, 1, 0},
      {"an empty decoded message: kicked with an empty string", kLender,
       {Phase::Answer, Op::Utf8Decode, Failure::Null}, {}, 1, 1},
      {"no KickPlayerController", kLender,
       {Phase::Answer, Op::GetAddress, Failure::Null},
       {"error Player not kicked: the game has no "
        "AShooterGameMode.KickPlayerController"},
       1, 0},
      {"FMemory.Malloc yields no storage", kLender,
       {Phase::Answer, Op::Malloc, Failure::Null},
       {"error Error while parsing json...",
        fmt::format("error Tried to parse [{}]", kLenderBody)},
       1, 0},
      {"KickPlayerController does nothing", kLender,
       {Phase::Answer, Op::KickPlayerController, Failure::Null}, {}, 1, 0},
      {"FMemory.Free does nothing: the storage stays", kLender,
       {Phase::Answer, Op::Free, Failure::Null}, {}, 1, 1, 1},
      {"the detour's removal is refused", kLender,
       {Phase::Unload, Op::RemoveDetour, Failure::Null}, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Run(c.path, {c.fault});
    ExpectContained(outcome);
    EXPECT_EQ(outcome.lines, c.lines);
    EXPECT_EQ(outcome.requests, c.requests);
    EXPECT_EQ(outcome.kicks, c.kicks);
    EXPECT_EQ(outcome.blocks_left, c.blocks_left);
  }
}

TEST_F(FaultInjectionTest, MissingGameFunctionsStopTheKick) {
  for (const char* name : {recording_host::Host::kKickPlayerController,
                           "FMemory.Malloc", "FMemory.Free"}) {
    SCOPED_TRACE(name);
    missing_functions = {name};
    const Outcome outcome = Run(kLender);
    ExpectContained(outcome);
    EXPECT_EQ(outcome.lines,
              Texts{fmt::format("error Player not kicked: the game has no {}",
                                name)});
    EXPECT_EQ(outcome.kicks, 0u);
    EXPECT_EQ(outcome.blocks_left, 0u);
  }
}

// Failing sinks: the logging library contains the standard errors they
// raise and passes on the others; either way the answer's other lines still
// arrive and nothing reaches the host.
TEST_F(FaultInjectionTest, FailingSinksAreContained) {
  struct Case {
    const char* what;
    const Path& path;
    std::vector<Fault> faults;
    Texts lines;
  };
  const Texts unreadable_lines = {
      "error Error while parsing json...",
      fmt::format("error Tried to parse [{}]", kUnreadable.body)};
  const Case cases[] = {
      {"the warning's sink raises", kForbidden,
       {{Phase::Answer, Op::SinkLog, Failure::StandardError}}, {}},
      // The logging library passes on what is not a standard error; the
      // handler's outer guard catches it.
      {"the warning's sink raises a non-standard error", kRequestFailed,
       {{Phase::Answer, Op::SinkLog, Failure::NonStandardError}},
       {"error Share check answer dropped: unknown error"}},
      {"the first error line's sink raises", kUnreadable,
       {{Phase::Answer, Op::SinkLog, Failure::StandardError}},
       {unreadable_lines[1]}},
      {"the second error line's sink raises", kUnreadable,
       {{Phase::Answer, Op::SinkLog, Failure::NonStandardError, 1}},
       {unreadable_lines[0],
        "error Share check answer dropped: unknown error"}},
      {"the flush raises", kUnreadable,
       {{Phase::Answer, Op::SinkFlush, Failure::StandardError}},
       unreadable_lines},
      {"the screening fails and its error line cannot be written", kLender,
       {{Phase::Start, Op::RequestsGet, Failure::StandardError},
        {Phase::Start, Op::SinkLog, Failure::StandardError}},
       {}},
      {"loading fails and its error line cannot be written", kLender,
       {{Phase::Load, Op::InstallDetour, Failure::NonStandardError},
        {Phase::Load, Op::SinkLog, Failure::NonStandardError}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Run(c.path, c.faults);
    ExpectContained(outcome);
    EXPECT_EQ(outcome.lines, c.lines);
  }
}

}  // namespace
