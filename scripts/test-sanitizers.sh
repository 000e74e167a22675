#!/usr/bin/env bash
# Builds the whole test suite twice, under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and runs it in both.
# Any report of a sanitizer fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

for preset in asan tsan; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}"
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done
