#!/usr/bin/env bash
# Builds TouchMute on the simulated desktop and plays the demo in real time, on a fresh machine:
# an empty settings store and no login item, whatever earlier runs left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target touchmute
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
echo "Playing examples/demo.tm in real time: each step's comment and command (\"> ...\"), then what TouchMute did with it." >&2
XDG_CONFIG_HOME="$config" build/default/platform/sim/touchmute \
  --trusted --input-monitoring granted --echo --script examples/demo.tm
