#!/usr/bin/env bash
# Counts instructions with callgrind, heap allocations and locks, which hold
# steady on a noisy machine: those of the plugin's hot paths on the game
# thread, the answers among them with an empty whitelist and with one of
# 100,000 IDs in config.json, the answers also beside their floor (the JSON
# library's parse of the same body into a reader that keeps nothing,
# bench/FloorDriver.cpp), and the locks each path takes, the plugin's own
# (there must be none) and the host's (its request service's, its log
# sink's), bench/LockCounter.h; then those of the runtime host's delivery of
# answers between two player starts. Each is held to its row of
# bench/game-thread-limits.txt, whose allocations and locks the test command
# holds as well. Builds optimised (preset "bench", into build/bench), as
# scripts/bench.sh does, runs bench/HotPathDriver.cpp, bench/FloorDriver.cpp
# and bench/DeliveryDriver.cpp once per path under valgrind --tool=callgrind,
# counting only the calls themselves, and prints instructions per call less
# the driver's own loop (its path "baseline"). Exits 1 when a path is over
# any of its limits. Takes a few seconds once built.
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
cmake --build --preset bench --target lendwatch-hotpath lendwatch-floor \
  lendwatch-delivery >/dev/null
hotpath="${build}/bin/lendwatch-hotpath"
floor="${build}/bin/lendwatch-floor"
delivery="${build}/bin/lendwatch-delivery"

out=$(mktemp -d)
trap 'rm -rf "${out}"' EXIT

# Instructions counted in MeasuredCalls for COUNT calls of PATH of DRIVER;
# what the driver prints goes to ${out}/DRIVER-PATH.printed.
count() {
  local driver=$1 path=$2 count=$3
  local name
  name="$(basename "${driver}")-${path}"
  valgrind --tool=callgrind --toggle-collect=MeasuredCalls \
    --callgrind-out-file="${out}/${name}.out" -q "${driver}" "${path}" \
    "${count}" >"${out}/${name}.printed"
  awk '/^summary:/ { print $2 }' "${out}/${name}.out"
}

# Field FIELD of what DRIVER printed for PATH, over COUNT, with at most
# DECIMALS decimals.
printed_per() {
  local driver=$1 path=$2 field=$3 count=$4 decimals=$5
  awk -v field="${field}" -v count="${count}" -v decimals="${decimals}" \
    '{ value = $field / count
       printf (value == int(value) ? "%d" : "%." decimals "f"), value }' \
    "${out}/$(basename "${driver}")-${path}.printed"
}

# TOTAL over CALLS, less BASE over BASE_CALLS, as a whole number.
per_call() {
  awk -v total="$1" -v calls="$2" -v base="$3" -v base_calls="$4" \
    'BEGIN { printf "%.0f", total / calls - base / base_calls }'
}

# The paths and their limits: bench/game-thread-limits.txt, which the test
# command holds too (allocations and locks, without valgrind).
limits=bench/game-thread-limits.txt
rows_of() {
  awk -v driver="$1" '$1 == driver' "${limits}"
}

baseline_calls=100000
baseline=$(count "${hotpath}" baseline "${baseline_calls}")
delivery_baseline=$(count "${delivery}" baseline "${baseline_calls}")

# The floor of reading BODY, per parse.
floor_calls=10000
floor_baseline=$(count "${floor}" baseline "${floor_calls}")
floor_of() {
  per_call "$(count "${floor}" "$1" "${floor_calls}")" "${floor_calls}" \
    "${floor_baseline}" "${floor_calls}"
}
declare -A floors=([clean-answer]=$(floor_of clean-answer)
                   [lender-answer]=$(floor_of lender-answer))

missed=()
# Holds the counts of the row just measured (instructions, and the fields
# DRIVER printed: plugin's locks, host's locks, allocations) to the row's;
# sets goal, and adds each miss to missed.
hold() {
  local driver=$1 path=$2 calls=$3 label=$4 instructions=$5 limit=$6
  shift 6
  goal=met
  if ((instructions > limit)); then
    goal="MISSED: more instructions than the limit"
    missed+=("${label}: ${instructions} instructions, more than ${limit}")
  fi
  local field=1 held what counted
  for held in "$@"; do
    what=$(echo "the plugin's locks|the host's locks|heap allocations" | cut -d'|' -f"${field}")
    counted=$(printed_per "${driver}" "${path}" "${field}" "${calls}" 3)
    if awk -v counted="${counted}" -v held="${held}" 'BEGIN { exit !(counted > held) }'; then
      goal="MISSED: more ${what} than held"
      missed+=("${label}: ${counted} ${what} a call, more than the ${held} held")
    fi
    field=$((field + 1))
  done
}

echo
echo "Instructions, allocations and locks per call on the game thread (callgrind):"
echo "| Path | Instructions per call | Limit | Floor: the JSON library's parse" \
  "| Now/floor | Heap allocations | The plugin's locks | The host's locks | Calls counted | Goal |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"
while read -r _ path calls limit allocations plugin_locks host_locks body label; do
  total=$(count "${hotpath}" "${path}" "${calls}")
  instructions=$(per_call "${total}" "${calls}" "${baseline}" "${baseline_calls}")
  floor_shown="" ratio_shown=""
  if [[ ${body} != - ]]; then
    floor_shown=${floors[${body}]}
    ratio_shown=$(awk -v now="${instructions}" -v floor="${floor_shown}" \
      'BEGIN { printf "%.2fx", now / floor }')
  fi
  hold "${hotpath}" "${path}" "${calls}" "${label}" "${instructions}" "${limit}" \
    "${plugin_locks}" "${host_locks}" "${allocations}"
  echo "| ${label} | ${instructions} | ${limit} | ${floor_shown} | ${ratio_shown}" \
    "| $(printed_per "${hotpath}" "${path}" 3 "${calls}" 2)" \
    "| $(printed_per "${hotpath}" "${path}" 1 "${calls}" 2)" \
    "| $(printed_per "${hotpath}" "${path}" 2 "${calls}" 2) | ${calls} | ${goal} |"
done < <(rows_of lendwatch-hotpath)

# The host's delivery, which the game thread calls between two starts: an
# empty one per call, and one of many answers per answer (its handler only
# counts the answer).
echo
echo "The runtime host's delivery between two starts (callgrind):"
echo "| Delivery | Instructions | Limit | Heap allocations | The host's locks | Counted over" \
  "| Goal |"
echo "|---|---:|---:|---:|---:|---:|---|"
while read -r _ path calls limit allocations plugin_locks host_locks _ label; do
  total=$(count "${delivery}" "${path}" "${calls}")
  if [[ ${path} == delivered-answer ]]; then
    instructions=$(per_call "${total}" "${calls}" 0 1)
    over="1 delivery"
  else
    instructions=$(per_call "${total}" "${calls}" "${delivery_baseline}" "${baseline_calls}")
    over="${calls} deliveries"
  fi
  hold "${delivery}" "${path}" "${calls}" "${label}" "${instructions}" "${limit}" \
    "${plugin_locks}" "${host_locks}" "${allocations}"
  echo "| ${label} | ${instructions} | ${limit}" \
    "| $(printed_per "${delivery}" "${path}" 3 "${calls}" 3)" \
    "| $(printed_per "${delivery}" "${path}" 2 "${calls}" 3) | ${over} | ${goal} |"
done < <(rows_of lendwatch-delivery)

for goal in "${missed[@]}"; do
  echo "callgrind.sh: goal missed: ${goal}" >&2
done
((${#missed[@]} == 0))
