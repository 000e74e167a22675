// Benchmarks of the plugin's work on the game thread and on the request
// service's thread, each measured next to the limit it is held to. After the
// usual output, a table shows every figure as a ratio to its limit; then the
// timed goals run as pairs of a case and its limit (TimedGoals.h).
//
//   lendwatch-bench [--timed_goal_pairs=N] [Google Benchmark's flags]
//
// N pairs of each timed goal (default 11; 0 runs none). Exit 0 when every
// goal was met, 1 when one was missed, 2 for a bad argument.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/AllocationCounter.h"
#include "bench/BenchHost.h"
#include "bench/BenchPlugin.h"
#include "bench/RatioTable.h"
#include "bench/TimedGoals.h"
#include "config/Config.h"
#include "plugin/Plugin.h"
#include "screening/ShareVerdict.h"
#include "screening/Whitelist.h"

using lendwatch::Config;
using lendwatch::GameStartNewShooterPlayer;
using lendwatch::IsOnWhitelist;
using lendwatch::Load;
using lendwatch::OnShareCheckResponse;
using lendwatch::StartNewShooterPlayerHook;
using lendwatch::Unload;

namespace {

using bench::ConfigWith;
using bench::kFirstId;

AShooterGameMode* const game_mode =
    ArkApi::GetApiUtils().GetGameMode();

std::vector<std::uint64_t> Ids(std::int64_t count) {
  return bench::FirstIds(static_cast<std::size_t>(count));
}

// Heap allocations per iteration, as a benchmark counter.
benchmark::Counter PerIteration(std::uint64_t allocations) {
  return benchmark::Counter(static_cast<double>(allocations),
                            benchmark::Counter::kAvgIterations);
}

// The game's own StartNewShooterPlayer, called as the detour calls it.
void BM_GameStartDirect(benchmark::State& state) {
  for (auto _ : state) {
    GameStartNewShooterPlayer(game_mode, nullptr, true, false, nullptr,
                              nullptr);
  }
}

// The detour for a start without a controller.
void BM_DetourNullController(benchmark::State& state) {
  for (auto _ : state) {
    StartNewShooterPlayerHook(game_mode, nullptr, true, false, nullptr,
                              nullptr);
  }
}

// A player who is the last entry of the whitelist, started through the
// detour.
void BM_WhitelistedStart(benchmark::State& state) {
  const auto ids = Ids(state.range(0));
  Config = ConfigWith(ids);
  bench::Player player(ids.back());
  const auto requests_before = bench::Counts().requests;
  const auto allocations_before = bench::HeapAllocations();
  for (auto _ : state) {
    StartNewShooterPlayerHook(game_mode, &player, true, false, nullptr,
                              nullptr);
  }
  state.counters["allocs"] =
      PerIteration(bench::HeapAllocations() - allocations_before);
  if (bench::Counts().requests != requests_before) {
    state.SkipWithError("a whitelisted player was screened");
  }
}

// The limit: a plain linear scan of the same IDs for the last one.
void BM_PlainScan(benchmark::State& state) {
  const auto ids = Ids(state.range(0));
  SteamId wanted = ids.back();
  for (auto _ : state) {
    benchmark::DoNotOptimize(wanted);
    const bool found =
        std::find(ids.begin(), ids.end(), wanted) != ids.end();
    benchmark::DoNotOptimize(found);
  }
}

// What a literal reading of the lookup does: copy the whitelist out of the
// configuration for each start, then search the copy.
void BM_CopiedWhitelistScan(benchmark::State& state) {
  const auto ids = Ids(state.range(0));
  Config = ConfigWith(ids);
  SteamId wanted = ids.back();
  const auto allocations_before = bench::HeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(wanted);
    const nlohmann::json whitelist =
        Config.value("Whitelist", nlohmann::json::array());
    const bool found = IsOnWhitelist(whitelist, wanted);
    benchmark::DoNotOptimize(found);
  }
  state.counters["allocs"] =
      PerIteration(bench::HeapAllocations() - allocations_before);
}

// A player with no whitelist entry: one share-check request per start.
void BM_ScreenedStart(benchmark::State& state) {
  Config = ConfigWith({});
  bench::Player player(kFirstId);
  const auto requests_before = bench::Counts().requests;
  const auto allocations_before = bench::HeapAllocations();
  for (auto _ : state) {
    StartNewShooterPlayerHook(game_mode, &player, true, false, nullptr,
                              nullptr);
  }
  state.counters["allocs"] =
      PerIteration(bench::HeapAllocations() - allocations_before);
  const auto requests = bench::Counts().requests - requests_before;
  if (requests != static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("not every start was requested");
  }
}

// The plugin's log: over the host's null sink, or over a file sink, so
// that the cost of writing a line shows.
enum class Log { kNullSink, kFileSink };

std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / "lendwatch-bench";
}

// While it lives, the plugin is loaded afresh from a config.json whose
// whitelist holds `whitelist_length` IDs, over `log`; afterwards as main
// loads it, from a config.json with an empty whitelist over the null sink.
class ReloadedPlugin {
 public:
  ReloadedPlugin(std::int64_t whitelist_length, Log log) : log_(log) {
    Unload();
    if (log_ == Log::kFileSink) {
      bench::LogToFile(LogPath());
    }
    bench::LoadPluginFrom(BenchDir(), Ids(whitelist_length));
  }
  ~ReloadedPlugin() {
    Unload();
    bench::LogToNothing();
    bench::LoadPluginFrom(BenchDir());
    if (log_ == Log::kFileSink) {
      std::filesystem::remove(LogPath());
    }
  }
  ReloadedPlugin(const ReloadedPlugin&) = delete;
  ReloadedPlugin& operator=(const ReloadedPlugin&) = delete;

 private:
  static std::filesystem::path LogPath() { return BenchDir() / "server.log"; }

  Log log_;
};

// One answer through the handler, on the game thread, with the plugin
// loaded from a config.json whose whitelist holds `whitelist_length` IDs:
// an answer must cost the same with a long whitelist. The host's body is
// made before each call (included in the time, not in the allocations).
void RunVerdict(benchmark::State& state, const std::string& answer,
                std::uint64_t kicks_per_answer, std::int64_t whitelist_length,
                Log log) {
  const ReloadedPlugin plugin(whitelist_length, log);
  bench::Player player(kFirstId - 1);
  bench::Connect(&player);
  const auto kicks_before = bench::Counts().kicks;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    std::string body = answer;
    const auto before = bench::HeapAllocations();
    OnShareCheckResponse(true, std::move(body), &player, player.steam_id);
    allocations += bench::HeapAllocations() - before;
  }
  bench::Connect(nullptr);
  state.counters["allocs"] = PerIteration(allocations);
  const auto kicks = bench::Counts().kicks - kicks_before;
  if (kicks != kicks_per_answer * static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("the answer did not lead to its kicks");
  }
}

constexpr char kForbiddenPage[] =
    "<html><head><title>Forbidden</title></head><body><h1>Forbidden"
    "</h1>Access is denied. Retrying will not help. Please verify "
    "your <pre>key=</pre> parameter.</body></html>";

void BM_VerdictClean(benchmark::State& state) {
  RunVerdict(state, bench::kCleanAnswer, 0, state.range(0), Log::kNullSink);
}

void BM_VerdictCleanFileSink(benchmark::State& state) {
  RunVerdict(state, bench::kCleanAnswer, 0, 0, Log::kFileSink);
}

void BM_VerdictLenderKick(benchmark::State& state) {
  RunVerdict(state, bench::kLenderAnswer, 1, state.range(0), Log::kNullSink);
}

void BM_VerdictLenderKickFileSink(benchmark::State& state) {
  RunVerdict(state, bench::kLenderAnswer, 1, 0, Log::kFileSink);
}

void BM_VerdictForbiddenPage(benchmark::State& state) {
  RunVerdict(state, kForbiddenPage, 0, state.range(0), Log::kNullSink);
}

void BM_VerdictForbiddenPageFileSink(benchmark::State& state) {
  RunVerdict(state, kForbiddenPage, 0, 0, Log::kFileSink);
}

BENCHMARK(BM_GameStartDirect);
BENCHMARK(BM_DetourNullController);
BENCHMARK(BM_PlainScan)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_WhitelistedStart)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_CopiedWhitelistScan)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ScreenedStart);
// The verdicts with an empty whitelist and with one of 100,000 IDs.
BENCHMARK(BM_VerdictClean)->Arg(0)->Arg(100000);
BENCHMARK(BM_VerdictCleanFileSink);
BENCHMARK(BM_VerdictLenderKick)->Arg(0)->Arg(100000);
BENCHMARK(BM_VerdictLenderKickFileSink);
BENCHMARK(BM_VerdictForbiddenPage)->Arg(0)->Arg(100000);
BENCHMARK(BM_VerdictForbiddenPageFileSink);

// The most the detour may add to a start without a controller, and the most
// a whitelisted start may cost at the largest whitelist, as a multiple of a
// plain scan.
std::vector<bench::TimedGoal> TimedGoals() {
  using Figure = bench::TimedGoal::Figure;
  return {
      {"Null controller: the detour over the game's own function",
       {"BM_DetourNullController", &BM_DetourNullController},
       {"BM_GameStartDirect", &BM_GameStartDirect},
       Figure::kAddedNs,
       5.0},
      {"Whitelisted, last of 100000: screening over a plain scan",
       {"BM_WhitelistedStart", &BM_WhitelistedStart, 100000},
       {"BM_PlainScan", &BM_PlainScan, 100000},
       Figure::kRatio,
       3.0},
  };
}

// Each run of a pair lasts at least this long: long enough that a whole run
// rarely falls into one burst of other work, short enough for many pairs.
constexpr double kPairRunSeconds = 0.1;

// Takes --timed_goal_pairs=N out of the arguments; returns N, or nullopt when
// N is not a count.
std::optional<int> TakePairsFlag(int& argc, char** argv) {
  constexpr std::string_view kFlag = "--timed_goal_pairs=";
  int pairs = 11;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.substr(0, kFlag.size()) != kFlag) {
      argv[kept++] = argv[i];
      continue;
    }
    const std::string_view value = argument.substr(kFlag.size());
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), pairs);
    if (error != std::errc() || end != value.data() + value.size() ||
        pairs < 0) {
      return std::nullopt;
    }
  }
  argc = kept;
  return pairs;
}

int Run(int argc, char** argv) {
  const std::optional<int> pairs = TakePairsFlag(argc, argv);
  if (!pairs) {
    std::cerr << "--timed_goal_pairs takes a count of pairs, such as 11\n";
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  bench::LoadPluginFrom(BenchDir());
  bench::RatioTable report;
  benchmark::RunSpecifiedBenchmarks(&report);
  report.PrintTable(std::cout);
  std::vector<bench::TimedGoalResult> timed;
  if (*pairs > 0) {
    timed = bench::RunTimedGoals(TimedGoals(), *pairs, kPairRunSeconds);
    bench::PrintTimedGoals(std::cout, timed);
  }
  Unload();
  std::vector<std::string> missed = report.MissedAllocationGoals();
  for (const bench::TimedGoalResult& result : timed) {
    if (!result.Met()) {
      missed.push_back("timed goal: " + result.goal.label);
    }
  }
  for (const std::string& goal : missed) {
    std::cerr << "Goal missed: " << goal << "\n";
  }
  const auto& counts = bench::Counts();
  if (counts.mallocs != counts.frees) {
    std::cerr << "Game allocator unbalanced: " << counts.mallocs
              << " mallocs, " << counts.frees << " frees\n";
    return 1;
  }
  benchmark::Shutdown();
  return missed.empty() ? 0 : 1;
}

}  // namespace

// A limits table that cannot be read ends the run with its reason.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::runtime_error& error) {
    std::cerr << "lendwatch-bench: " << error.what() << "\n";
    return 2;
  }
}
