#!/usr/bin/env bash
# Builds the benchmarks and the simulated server optimised (preset "bench",
# into build/bench) and runs them: five repetitions of each micro-benchmark,
# interleaved at random so that a noisy machine slows limit and measurement
# alike, then the table of ratios to their limits and of the allocation
# goals, and the timed goals as pairs of a case and its limit run back to
# back, each judged with a margin taken from its limit's spread in the same
# run (bench/TimedGoals.h); the instruction counts of the hot paths against
# their limits, the answers' beside the JSON library's own parse of the same
# body, the locks each path takes (none of them the plugin's) and those of
# the runtime host's delivery of answers (scripts/callgrind.sh); then, through lendwatch-sim, three bursts of 1,000
# players (a third of them lent), the plugin's own start in them held against
# the micro-benchmark's screened start, and pairs of sessions of 4,000 and
# 20,000 players, the plugin's own start p99 of the one held against the
# other's (bench/burst.py). Every stage runs; the exit code is 1 when a goal
# of any stage was missed. Extra arguments go to the benchmark binary (e.g.
# --benchmark_filter=Verdict, --timed_goal_pairs=21).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

build=build/bench
cmake --preset bench >/dev/null
cmake --build --preset bench

missed=()
"${build}/bin/lendwatch-bench" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@" || missed+=(lendwatch-bench)
scripts/callgrind.sh || missed+=(callgrind.sh)
bench/burst.py --sim "${build}/bin/lendwatch-sim" \
  --bench "${build}/bin/lendwatch-bench" || missed+=(burst.py)

if ((${#missed[@]})); then
  echo "bench.sh: goals missed in ${missed[*]}" >&2
  exit 1
fi
echo "bench.sh: every goal met"
