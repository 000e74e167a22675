/*
 * Runs each goal as pairs of its case and its limit and judges the median against a margin drawn
 * from the limit's own times. RunTimedGoals first registers the benchmarks, then RunPairs has
 * RunOnce pick them singly from the library's registry by a name pattern, with a reporter that
 * prints nothing. A completed pair adds one entry to each of the result's three lists, so their
 * indexes correspond. The first failure ends that goal and leaves its text in `error`, which has
 * to be checked before medians or quartiles are taken, as those need at least one pair.
 */
#include "bench/TimedGoals.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ostream.h>

namespace bench {
namespace {

// Keeps the real time of the one benchmark run it is given, or its error;
// shows nothing.
class OneRunReport : public benchmark::BenchmarkReporter {
 public:
  // Returning false would make the library stop before it runs the benchmark.
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        error_ = run.error_message;
      } else {
        ns_ = run.GetAdjustedRealTime();
      }
    }
  }

  std::optional<double> ns() const { return ns_; }
  const std::string& error() const { return error_; }

 private:
  std::optional<double> ns_;
  std::string error_;
};

// The name the case is registered under for the pairs.
std::string PairName(const BenchmarkCase& bench_case) {
  // The prefix sets these apart from the benchmarks registered under their plain names, so a
  // pattern that starts with "^Pair/" cannot pick one of those.
  return "Pair/" + bench_case.name;
}

void Register(const BenchmarkCase& bench_case, double seconds) {
  auto* registered = benchmark::RegisterBenchmark(
      PairName(bench_case).c_str(), bench_case.function);
  // One repetition set here takes precedence over a --benchmark_repetitions flag, so a RunOnce
  // yields a single time. The fixed unit makes the reported time nanoseconds.
  registered->Repetitions(1)->MinTime(seconds)->Unit(benchmark::kNanosecond);
  if (bench_case.arg >= 0) {
    registered->Arg(bench_case.arg);
  }
}

// Runs the case once; returns its time per iteration in ns, or sets `error`.
std::optional<double> RunOnce(const BenchmarkCase& bench_case,
                              std::string& error) {
  // The library names the run "Pair/NAME[/ARG]/min_time:...".
  std::string spec = "^" + PairName(bench_case);
  if (bench_case.arg >= 0) {
    spec += "/" + std::to_string(bench_case.arg);
  }
  // Closes the name after the argument: without it, a pattern ending in "/10" would also match
  // "/1000". A full pattern is "^Pair/BM_PlainScan/100000/min_time:".
  spec += "/min_time:";
  OneRunReport report;
  // The library returns how many benchmarks matched. Anything but one is an error, so the same
  // name and argument must not be registered twice, for instance by two goals that share a limit.
  if (benchmark::RunSpecifiedBenchmarks(&report, spec) != 1) {
    error = bench_case.name + " did not run";
    return std::nullopt;
  }
  if (!report.error().empty()) {
    error = bench_case.name + ": " + report.error();
    return std::nullopt;
  }
  return report.ns();
}

// Needs at least one value. Takes a copy, so the caller's list keeps the order in which the pairs
// ran. An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle]
                                 : (values[middle - 1] + values[middle]) / 2;
}

// Runs one pair; returns the case's and the limit's time, or sets `error`.
std::optional<std::pair<double, double>> RunPair(const TimedGoal& goal,
                                                 bool limit_first,
                                                 std::string& error) {
  std::optional<double> measured;
  std::optional<double> limit;
  // When the first run of the pair fails, the second is not started, so `error` keeps the first
  // failure's text.
  if (limit_first) {
    limit = RunOnce(goal.limit, error);
    measured = limit ? RunOnce(goal.measured, error) : std::nullopt;
  } else {
    measured = RunOnce(goal.measured, error);
    limit = measured ? RunOnce(goal.limit, error) : std::nullopt;
  }
  if (!measured || !limit) {
    return std::nullopt;
  }
  return std::make_pair(*measured, *limit);
}

TimedGoalResult RunPairs(const TimedGoal& goal, int pairs) {
  TimedGoalResult result{goal, {}, {}, {}, {}};
  for (int pair = 0; pair < pairs; ++pair) {
    // In turns the limit or the case first, so that neither always meets
    // what the other left in the caches.
    const auto times = RunPair(goal, pair % 2 == 0, result.error);
    // Pairs completed before the failure stay in the result, but the error alone makes the goal
    // count as missed.
    if (!times) {
      return result;
    }
    const auto [measured, limit] = *times;
    result.measured_ns.push_back(measured);
    result.limit_ns.push_back(limit);
    // With a case of 12 ns and a limit of 10 ns, the figure is 1.2 as a ratio and 2 as time added.
    result.figures.push_back(goal.figure == TimedGoal::Figure::kRatio
                                 ? measured / limit
                                 : measured - limit);
  }
  // Reached with an empty list when `pairs` is zero or less. Setting the error keeps Met and the
  // table from taking the median of nothing.
  if (result.figures.empty()) {
    result.error = "no pair ran";
  }
  return result;
}

std::string FormatFigure(TimedGoal::Figure figure, double value) {
  return figure == TimedGoal::Figure::kRatio ? fmt::format("{:.2f}x", value)
                                             : fmt::format("{:+.2f} ns", value);
}

// Nanoseconds with two decimals where they matter.
std::string FormatNs(double ns) {
  return ns < 100 ? fmt::format("{:.2f} ns", ns) : fmt::format("{:.0f} ns", ns);
}

// The goal's verdict: met, met only with the run's margin, or missed.
std::string Verdict(const TimedGoalResult& result) {
  if (!result.Met()) {
    return "MISSED";
  }
  // Met already includes the margin, so a median above `most` at this point passed only because of
  // it.
  return result.MedianFigure() <= result.goal.most ? "met"
                                                   : "met within the margin";
}

}  // namespace

double TimedGoalResult::MedianFigure() const { return Median(figures); }

std::pair<double, double> TimedGoalResult::LimitQuartiles() const {
  std::vector<double> sorted = limit_ns;
  std::sort(sorted.begin(), sorted.end());
  // With 11 times these are indexes 2 and 8, the third fastest and the third slowest, so two
  // outliers at either end have no effect. With a single time both are index 0 and the margin
  // vanishes. The list must not be empty.
  return {sorted[sorted.size() / 4], sorted[sorted.size() * 3 / 4]};
}

double TimedGoalResult::MostWithMargin() const {
  const auto [lower, upper] = LimitQuartiles();
  // For a ratio of at most 3 and quartiles of 100 and 110 ns, the bound is 3.3. For at most 5 ns
  // added and quartiles of 10 and 10.5 ns, it is 5.5 ns. The upper quartile is never below the
  // lower one, so the margin can only loosen a goal.
  return goal.figure == TimedGoal::Figure::kRatio ? goal.most * upper / lower
                                                  : goal.most + upper - lower;
}

bool TimedGoalResult::Met() const {
  // The error is tested first because a failed goal may have no figures, and the median and
  // quartiles would then read outside their lists.
  return error.empty() && MedianFigure() <= MostWithMargin();
}

std::vector<TimedGoalResult> RunTimedGoals(const std::vector<TimedGoal>& goals,
                                           int pairs, double seconds) {
  // A registration stays in the library's registry, so registering once serves all pairs. Doing it
  // inside the pair loop would add duplicates, and RunOnce would then match more than one
  // benchmark.
  for (const TimedGoal& goal : goals) {
    Register(goal.measured, seconds);
    Register(goal.limit, seconds);
  }
  std::vector<TimedGoalResult> results;
  for (const TimedGoal& goal : goals) {
    results.push_back(RunPairs(goal, pairs));
  }
  return results;
}

void PrintTimedGoals(std::ostream& out,
                     const std::vector<TimedGoalResult>& results) {
  fmt::print(out,
             "\n| Timed goal, pairs back to back | Pairs | Case (median) | "
             "Limit beside it (median; fastest to slowest; quartiles) | "
             "Median of the pairs | Lowest to highest pair | Goal | With the "
             "margin of the limit's quartiles | Verdict |\n"
             "|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (const TimedGoalResult& result : results) {
    const TimedGoal& goal = result.goal;
    // A failed goal may have no times at all, so its row leaves the measured cells blank and gives
    // the number of pairs completed before the failure.
    if (!result.error.empty()) {
      fmt::print(out, "| {} | {} | | | | | {} | | MISSED: {} |\n", goal.label,
                 result.figures.size(), FormatFigure(goal.figure, goal.most),
                 result.error);
      continue;
    }
    // An empty error means that at least one pair ran, so these iterators, and those for the
    // limit's times, can be dereferenced below.
    const auto [lowest, highest] =
        std::minmax_element(result.figures.begin(), result.figures.end());
    const auto [fastest, slowest] =
        std::minmax_element(result.limit_ns.begin(), result.limit_ns.end());
    const auto [lower, upper] = result.LimitQuartiles();
    fmt::print(out,
               "| {} | {} | {} | {} ({} to {}; quartiles {} to {}) | {} | {} "
               "to {} | at most {} | at most {} | {} |\n",
               goal.label, result.figures.size(),
               FormatNs(Median(result.measured_ns)),
               FormatNs(Median(result.limit_ns)), FormatNs(*fastest),
               FormatNs(*slowest), FormatNs(lower), FormatNs(upper),
               FormatFigure(goal.figure, result.MedianFigure()),
               FormatFigure(goal.figure, *lowest),
               FormatFigure(goal.figure, *highest),
               FormatFigure(goal.figure, goal.most),
               FormatFigure(goal.figure, result.MostWithMargin()),
               Verdict(result));
  }
}

}  // namespace bench
