#!/usr/bin/env bash
# Counts the instructions of the plugin's five hot paths with callgrind, which
# holds steady on a noisy machine. Builds optimised into build/bench, as
# scripts/bench.sh does, runs bench/HotPathDriver.cpp once per path under
# valgrind --tool=callgrind, counting only the calls themselves, and prints
# instructions per call less the driver's own loop (the path "baseline")
# beside the path's limit. Exits 1 when a path is over its limit. Takes a few
# seconds once built.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/jobs.sh

if ! command -v valgrind >/dev/null; then
  echo "callgrind.sh: valgrind is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

build=build/bench
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLENDWATCH_WERROR=ON -DLENDWATCH_TESTS=OFF >/dev/null
cmake --build "${build}" --target lendwatch-hotpath >/dev/null
driver="${build}/bin/lendwatch-hotpath"

out=$(mktemp -d)
trap 'rm -rf "${out}"' EXIT

# Instructions counted in MeasuredCalls for CALLS calls of PATH.
count() {
  local path=$1 calls=$2
  valgrind --tool=callgrind --toggle-collect=MeasuredCalls \
    --callgrind-out-file="${out}/${path}.out" -q "${driver}" "${path}" \
    "${calls}"
  awk '/^summary:/ { print $2 }' "${out}/${path}.out"
}

# PATH CALLS LIMIT LABEL, one line each; fewer calls where one costs more.
# LIMIT is the most instructions a call may take: the count measured when it
# was set plus about 15 % (3 instructions for the null controller), room for
# another compiler or library version, while a path that does more work than
# it should (a copy, a parse, a general comparison per entry) goes over it.
paths=(
  "null-controller 100000 16 Null controller"
  "whitelisted-last-of-100000 20 850000 Whitelisted, last of 100000"
  "screened-start 10000 1700 Screened start"
  "clean-answer 10000 4700 Clean answer"
  "lender-kick 10000 9700 Lender answer with kick"
)

baseline_calls=100000
baseline=$(count baseline "${baseline_calls}")
missed=0
echo
echo "Instructions per call (callgrind):"
echo "| Path | Instructions per call | Limit | Calls counted | Goal |"
echo "|---|---:|---:|---:|---|"
for entry in "${paths[@]}"; do
  read -r path calls limit label <<<"${entry}"
  total=$(count "${path}" "${calls}")
  per_call=$(awk -v total="${total}" -v calls="${calls}" \
    -v base="${baseline}" -v base_calls="${baseline_calls}" \
    'BEGIN { printf "%.0f", total / calls - base / base_calls }')
  goal=met
  if ((per_call > limit)); then
    goal=MISSED
    missed=1
  fi
  echo "| ${label} | ${per_call} | ${limit} | ${calls} | ${goal} |"
done
if ((missed)); then
  echo "callgrind.sh: a hot path takes more instructions than its limit" >&2
fi
exit "${missed}"
