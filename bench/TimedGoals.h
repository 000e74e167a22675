// The timed goals of the micro-benchmarks, held so that a loaded machine does
// not decide them. Each goal compares a case with its limit, a benchmark of
// the same work without the plugin. One measurement of either may meet a
// burst of other work on the machine, so a goal runs as repeated pairs: the
// case and its limit back to back, in turns one or the other first. A pair's
// two runs meet nearly the same load, so the pair's figure (a ratio, or the
// time added) cancels most of it, and the median of the pairs drops the few
// where a burst hit one run of the pair only.
//
// What a pair cannot cancel is a load that lasts and that slows the case
// more than its limit (other programs on a sibling thread of the same core,
// or in the shared caches, slow a case of more instructions or more memory
// than its limit by more). So a goal is judged with a margin taken from the
// same run: the limit's runs do the same work each time, and how far apart
// their times lie is what the load alone did to a time in this run. The
// spread is that of the middle half of the limit's runs, its quartiles, so
// that one run that met a burst, or that had the core to itself, does not
// widen it. A goal is missed when the median of the pairs is over its
// figure by more than that: a ratio over `most` times the limit's upper
// quartile over its lower one, a time added over `most` plus the upper
// quartile less the lower one. The instruction counts (scripts/callgrind.sh)
// hold the same paths to limits that no load moves.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// One benchmark function, with its argument when it takes one.
struct BenchmarkCase {
  std::string name;
  void (*function)(benchmark::State&);
  std::int64_t arg = -1;  // none when negative
};

struct TimedGoal {
  // What a pair's figure is: the case's time over the limit's, or the
  // nanoseconds the case adds to the limit.
  enum class Figure { kRatio, kAddedNs };

  std::string label;
  BenchmarkCase measured;
  BenchmarkCase limit;
  Figure figure;
  double most;  // the goal: the largest median of the pairs, before the margin
};

struct TimedGoalResult {
  TimedGoal goal;
  std::vector<double> figures;     // one a pair, in the order run
  std::vector<double> measured_ns;
  std::vector<double> limit_ns;
  std::string error;  // a benchmark of a pair failed or did not run

  double MedianFigure() const;
  // The lower and the upper quartile of the limit's times.
  std::pair<double, double> LimitQuartiles() const;
  // The largest median of the pairs that meets the goal with the margin.
  double MostWithMargin() const;
  bool Met() const;
};

// Registers the benchmarks of `goals` and runs `pairs` pairs of each, each
// benchmark for at least `seconds` a run. Prints nothing.
std::vector<TimedGoalResult> RunTimedGoals(const std::vector<TimedGoal>& goals,
                                           int pairs, double seconds);

// Prints a Markdown table of the results, one row a goal.
void PrintTimedGoals(std::ostream& out,
                     const std::vector<TimedGoalResult>& results);

}  // namespace bench
