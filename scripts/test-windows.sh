#!/usr/bin/env bash
# Cross-builds the Windows DLLs and the admin tool with MinGW-w64 (preset
# "windows") and runs their tests: the plugin DLL's export and import
# tables, a game server that loads the plugin under Wine in a throw-away
# prefix, and lendwatch.exe under Wine, whose ask test uses the Steam Web API
# stand-in of the Linux build's lendwatch-sim and whose doctor test checks
# that the Linux build's lendwatch finds the same (both built here as well). Takes the
# build folder as an optional argument (default: the preset's,
# build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

build_dir=${1:-build/windows}
cmake --preset default
cmake --build --preset default --target lendwatch-sim lendwatch
cmake --preset windows -B "$build_dir" -DLENDWATCH_SIM="$PWD/build/bin/lendwatch-sim" \
  -DLENDWATCH_LINUX_TOOL="$PWD/build/bin/lendwatch"
cmake --build "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure
