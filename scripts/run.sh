#!/usr/bin/env bash
# Installs what the example session needs and is missing, builds the plugin
# and lendwatch-sim alone (into build/demo, without tests or benchmarks), and
# runs the example session: the plugin loaded into a simulated game server,
# screening the example's players against a local stand-in of the Steam Web
# API over real HTTPS.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

build=build/demo
scripts/setup.sh demo
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLENDWATCH_WERROR=ON -DLENDWATCH_TESTS=OFF -DLENDWATCH_BENCH=OFF >/dev/null
cmake --build "${build}" --target lendwatch-sim Lendwatch
"${build}/bin/lendwatch-sim" run --config examples/config.json --scenario examples/scenario.json
