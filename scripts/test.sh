#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the unit,
# fault-injection and end-to-end tests of the Linux build, then the Windows
# DLL build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

scripts/setup.sh all
cmake --preset default
cmake --build --preset default
ctest --preset default
scripts/test-windows.sh
