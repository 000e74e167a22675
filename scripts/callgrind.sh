#!/usr/bin/env bash
# Counts instructions with callgrind, which holds steady on a noisy machine:
# those of the plugin's hot paths, the answers among them with an empty
# whitelist and with one of 100,000 IDs in config.json, each against its
# limit; then those of the runtime host's delivery of answers between two
# player starts, with the heap allocations it makes, shown. Builds optimised
# (preset "bench", into build/bench), as scripts/bench.sh does, runs
# bench/HotPathDriver.cpp and bench/DeliveryDriver.cpp once per path under
# valgrind --tool=callgrind, counting only the calls themselves, and prints
# instructions per call less the driver's own loop (its path "baseline").
# Exits 1 when a hot path is over its limit. Takes a few seconds once built.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/jobs.sh

if ! command -v valgrind >/dev/null; then
  echo "callgrind.sh: valgrind is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

build=build/bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target lendwatch-hotpath lendwatch-delivery \
  >/dev/null
hotpath="${build}/bin/lendwatch-hotpath"
delivery="${build}/bin/lendwatch-delivery"

out=$(mktemp -d)
trap 'rm -rf "${out}"' EXIT

# Instructions counted in MeasuredCalls for COUNT calls of PATH of DRIVER;
# what the driver prints goes to ${out}/PATH.printed.
count() {
  local driver=$1 path=$2 count=$3
  valgrind --tool=callgrind --toggle-collect=MeasuredCalls \
    --callgrind-out-file="${out}/${path}.out" -q "${driver}" "${path}" \
    "${count}" >"${out}/${path}.printed"
  awk '/^summary:/ { print $2 }' "${out}/${path}.out"
}

# TOTAL over CALLS, less BASE over BASE_CALLS, as a whole number.
per_call() {
  awk -v total="$1" -v calls="$2" -v base="$3" -v base_calls="$4" \
    'BEGIN { printf "%.0f", total / calls - base / base_calls }'
}

# The allocations the driver printed for PATH, over COUNT, with DECIMALS.
allocations_per() {
  awk -v total="$(cat "${out}/$1.printed")" -v count="$2" -v decimals="$3" \
    'BEGIN { printf "%.*f", decimals, total / count }'
}

# PATH CALLS LIMIT LABEL, one line each; fewer calls where one costs more.
# LIMIT is the most instructions a call may take: the count measured when it
# was set plus about 15 % (3 instructions for the null controller), room for
# another compiler or library version, while a path that does more work than
# it should (a copy, a parse, a general comparison per entry) goes over it.
# An answer's limit is the same with either whitelist: the answer does not
# read it, and a copy of it per answer goes far over with the long one.
paths=(
  "null-controller 100000 16 Null controller"
  "whitelisted-last-of-100000 20 850000 Whitelisted, last of 100000"
  "screened-start 10000 1700 Screened start"
  "clean-answer 10000 4700 Clean answer, empty whitelist"
  "clean-answer-whitelist-100000 1000 4700 Clean answer, whitelist of 100000"
  "lender-kick 10000 9700 Lender answer with kick, empty whitelist"
  "lender-kick-whitelist-100000 1000 9700 Lender answer with kick, whitelist of 100000"
)

baseline_calls=100000
baseline=$(count "${hotpath}" baseline "${baseline_calls}")
missed=0
echo
echo "Instructions per call (callgrind):"
echo "| Path | Instructions per call | Limit | Calls counted | Goal |"
echo "|---|---:|---:|---:|---|"
for entry in "${paths[@]}"; do
  read -r path calls limit label <<<"${entry}"
  total=$(count "${hotpath}" "${path}" "${calls}")
  instructions=$(per_call "${total}" "${calls}" "${baseline}" "${baseline_calls}")
  goal=met
  if ((instructions > limit)); then
    goal=MISSED
    missed=1
  fi
  echo "| ${label} | ${instructions} | ${limit} | ${calls} | ${goal} |"
done

# The host's delivery, which the game thread calls between two starts: an
# empty one per call, and one of many answers per answer (its handler only
# counts the answer). Shown, with no limit.
empty_calls=100000
answers=1000
delivery_baseline=$(count "${delivery}" baseline "${empty_calls}")
empty=$(count "${delivery}" empty-delivery "${empty_calls}")
delivered=$(count "${delivery}" delivered-answer "${answers}")
echo
echo "The runtime host's delivery between two starts (callgrind, shown):"
echo "| Delivery | Instructions | Heap allocations | Counted over |"
echo "|---|---:|---:|---:|"
echo "| Empty, per delivery" \
  "| $(per_call "${empty}" "${empty_calls}" "${delivery_baseline}" "${empty_calls}")" \
  "| $(allocations_per empty-delivery "${empty_calls}" 2)" \
  "| ${empty_calls} deliveries |"
echo "| Of ${answers} answers, per answer" \
  "| $(per_call "${delivered}" "${answers}" 0 1)" \
  "| $(allocations_per delivered-answer "${answers}" 3)" \
  "| 1 delivery |"

if ((missed)); then
  echo "callgrind.sh: a hot path takes more instructions than its limit" >&2
fi
exit "${missed}"
