#!/usr/bin/env bash
# Builds the benchmarks and the simulated server optimised and runs them:
# five repetitions of each micro-benchmark, interleaved at random so that a
# noisy machine slows limit and measurement alike, then the table of ratios
# to their limits; then, through lendwatch-sim, three bursts of 1,000
# players (a third of them lent), the plugin's own start in them held
# against the micro-benchmark's screened start, and sessions of 4,000 and
# 20,000 players held against each other (bench/burst.py). Extra arguments
# go to the benchmark binary (e.g. --benchmark_filter=Verdict).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

build=build/bench
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLENDWATCH_WERROR=ON -DLENDWATCH_TESTS=OFF >/dev/null
cmake --build "${build}" --target lendwatch-bench lendwatch-sim Lendwatch
"${build}/bin/lendwatch-bench" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
scripts/callgrind.sh
bench/burst.py --sim "${build}/bin/lendwatch-sim" --bench "${build}/bin/lendwatch-bench"
