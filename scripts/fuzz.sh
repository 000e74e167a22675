#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60)
# from its seed corpus in fuzz/corpus/<target>/, with inputs of up to 1 MiB,
# each of which must end within 10 s and 1 GiB (a failure otherwise).
# New inputs go to build/fuzz/corpus/<target>/ (libFuzzer writes only to the
# first corpus folder it is given), crashing ones to build/fuzz/artifacts/;
# the seed corpus in the repo is only read. Fails when any target finds a
# crash, a leak or a failed check.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   e.g. scripts/fuzz.sh 30 share_check
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(config share_check game_string pe doctor check_config)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/${target}
  artifacts=build/fuzz/artifacts/${target}/
  mkdir -p "${corpus}" "${artifacts}"
  echo "=== fuzz_${target}: ${seconds} s ==="
  if ! build/fuzz/bin/fuzz_${target} -max_total_time="${seconds}" \
      -max_len=1048576 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="${artifacts}" \
      "${corpus}" "fuzz/corpus/${target}" 2>"build/fuzz/${target}.log"; then
    tail -n 40 "build/fuzz/${target}.log"
    echo "fuzz_${target} FAILED; inputs in ${artifacts}"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' \
      "build/fuzz/${target}.log" || true
  fi
done
exit "${status}"
