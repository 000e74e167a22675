#!/usr/bin/env bash
# Counts the instructions of the plugin's four hot paths with callgrind, which
# holds steady on a noisy machine. Builds optimised into build/bench, as
# scripts/bench.sh does, runs bench/HotPathDriver.cpp once per path under
# valgrind --tool=callgrind, counting only the calls themselves, and prints
# instructions per call less the driver's own loop (the path "baseline"). Takes
# a few seconds once built.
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

# PATH CALLS LABEL, one line each; fewer calls where one costs more.
paths=(
  "null-controller 100000 Null controller"
  "whitelisted-last-of-100000 20 Whitelisted, last of 100000"
  "screened-start 10000 Screened start"
  "lender-kick 10000 Lender answer with kick"
)

baseline_calls=100000
baseline=$(count baseline "${baseline_calls}")
echo
echo "Instructions per call (callgrind):"
echo "| Path | Instructions per call | Calls counted |"
echo "|---|---:|---:|"
for entry in "${paths[@]}"; do
  read -r path calls label <<<"${entry}"
  total=$(count "${path}" "${calls}")
  awk -v label="${label}" -v total="${total}" -v calls="${calls}" \
    -v base="${baseline}" -v base_calls="${baseline_calls}" 'BEGIN {
      printf "| %s | %.0f | %d |\n", label, total / calls - base / base_calls,
        calls }'
done
