#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example session: the plugin
# loaded into a simulated game server, screening the example's players
# against a local stand-in of the Steam Web API over real HTTPS.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default
cmake --build --preset default
build/bin/lendwatch-sim run --config examples/config.json --scenario examples/scenario.json
