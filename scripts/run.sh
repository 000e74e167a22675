#!/usr/bin/env bash
# Installs what the example session needs and is missing, builds the plugin
# and lendwatch-sim alone (preset "demo": into build/demo, without tests or
# benchmarks), and runs the example session: the plugin loaded into a
# simulated game server, screening the example's players against a local
# stand-in of the Steam Web API over real HTTPS.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo
echo
echo "run.sh: the example session of docs/simulator.md, the plugin in a simulated game server:"
build/demo/bin/lendwatch-sim run --config examples/config.json --scenario examples/scenario.json
