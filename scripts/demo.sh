#!/usr/bin/env bash
# Builds TouchMute on the simulated desktop and plays the demo in real time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target touchmute
export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$(mktemp -d)}"
exec build/default/platform/sim/touchmute --trusted --input-monitoring granted --script examples/demo.tm
