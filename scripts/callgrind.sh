#!/usr/bin/env bash
# Counts instructions with callgrind, and locks, which hold steady on a noisy
# machine: those of the plugin's hot paths on the game thread, the answers
# among them with an empty whitelist and with one of 100,000 IDs in
# config.json, each against its limit, the answers also beside their floor
# (the JSON library's parse of the same body into a reader that keeps
# nothing, bench/FloorDriver.cpp), and the locks each path takes, the
# plugin's own (there must be none) and the host's (its request service's,
# its log sink's), bench/LockCounter.h; then those of the runtime host's
# delivery of answers between two player starts, with the heap allocations
# and the locks it takes, shown. Builds optimised (preset "bench", into
# build/bench), as scripts/bench.sh does, runs bench/HotPathDriver.cpp,
# bench/FloorDriver.cpp and bench/DeliveryDriver.cpp once per path under
# valgrind --tool=callgrind, counting only the calls themselves, and prints
# instructions per call less the driver's own loop (its path "baseline").
# Exits 1 when a hot path is over its limit or the plugin's own code took a
# lock on it. Takes a few seconds once built.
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

# PATH CALLS LIMIT FLOOR LABEL, one line each; fewer calls where one costs
# more. FLOOR is the body of lendwatch-floor an answer is shown against, "-"
# for a path that reads none.
# LIMIT is the most instructions a call may take: the count measured when it
# was set plus about 15 % (3 instructions for the null controller), room for
# another compiler or library version, while a path that does more work than
# it should (a copy, a parse, a general comparison per entry) goes over it.
# An answer's limit is the same with either whitelist: the answer does not
# read it, and a copy of it per answer goes far over with the long one.
paths=(
  "null-controller 100000 16 - Null controller"
  "whitelisted-last-of-100000 20 850000 - Whitelisted, last of 100000"
  "screened-start 10000 1700 - Screened start"
  "clean-answer 10000 4700 clean-answer Clean answer, empty whitelist"
  "clean-answer-whitelist-100000 1000 4700 clean-answer Clean answer, whitelist of 100000"
  "lender-kick 10000 9700 lender-answer Lender answer with kick, empty whitelist"
  "lender-kick-whitelist-100000 1000 9700 lender-answer Lender answer with kick, whitelist of 100000"
  "refused-answer-file-sink 10000 2270 - Refused key (HTML \"Forbidden\" page), a warning to a file sink"
)

baseline_calls=100000
baseline=$(count "${hotpath}" baseline "${baseline_calls}")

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
echo
echo "Instructions and locks per call on the game thread (callgrind):"
echo "| Path | Instructions per call | Limit | Floor: the JSON library's parse" \
  "| Now/floor | The plugin's locks | The host's locks | Calls counted | Goal |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
for entry in "${paths[@]}"; do
  read -r path calls limit body label <<<"${entry}"
  total=$(count "${hotpath}" "${path}" "${calls}")
  instructions=$(per_call "${total}" "${calls}" "${baseline}" "${baseline_calls}")
  plugin_locks=$(printed_per "${hotpath}" "${path}" 1 "${calls}" 2)
  host_locks=$(printed_per "${hotpath}" "${path}" 2 "${calls}" 2)
  floor_shown="" ratio_shown=""
  if [[ ${body} != - ]]; then
    floor_shown=${floors[${body}]}
    ratio_shown=$(awk -v now="${instructions}" -v floor="${floor_shown}" \
      'BEGIN { printf "%.2fx", now / floor }')
  fi
  goal=met
  if ((instructions > limit)); then
    goal="MISSED: more instructions than the limit"
    missed+=("${label}: ${instructions} instructions, more than ${limit}")
  fi
  if [[ ${plugin_locks} != 0 ]]; then
    goal="MISSED: the plugin's own code takes a lock"
    missed+=("${label}: the plugin's own code takes a lock (${plugin_locks} a call)")
  fi
  echo "| ${label} | ${instructions} | ${limit} | ${floor_shown} |" \
    "${ratio_shown} | ${plugin_locks} | ${host_locks} | ${calls} | ${goal} |"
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
echo "| Delivery | Instructions | Heap allocations | Locks | Counted over |"
echo "|---|---:|---:|---:|---:|"
echo "| Empty, per delivery" \
  "| $(per_call "${empty}" "${empty_calls}" "${delivery_baseline}" "${empty_calls}")" \
  "| $(printed_per "${delivery}" empty-delivery 1 "${empty_calls}" 2)" \
  "| $(printed_per "${delivery}" empty-delivery 2 "${empty_calls}" 2)" \
  "| ${empty_calls} deliveries |"
echo "| Of ${answers} answers, per answer" \
  "| $(per_call "${delivered}" "${answers}" 0 1)" \
  "| $(printed_per "${delivery}" delivered-answer 1 "${answers}" 3)" \
  "| $(printed_per "${delivery}" delivered-answer 2 "${answers}" 3)" \
  "| 1 delivery |"

for goal in "${missed[@]}"; do
  echo "callgrind.sh: goal missed: ${goal}" >&2
done
((${#missed[@]} == 0))
