#!/usr/bin/env bash
# Builds the whole test suite twice, under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and runs it in both.
# Any report of a sanitizer fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${LENDWATCH_JOBS:-6}
for preset in asan tsan; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}"
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done
