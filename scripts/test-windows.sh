#!/usr/bin/env bash
# Cross-builds the Windows DLLs with MinGW-w64 (preset "windows") and runs
# their tests: the plugin DLL's export and import tables, and a game server
# that loads the plugin under Wine in a throw-away prefix. Takes the build
# folder as an optional argument (default: the preset's, build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/windows}
cmake --preset windows -B "$build_dir"
cmake --build "$build_dir" -j "${LENDWATCH_JOBS:-6}"
ctest --test-dir "$build_dir" --output-on-failure
