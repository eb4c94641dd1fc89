#!/usr/bin/env bash
# Builds TouchMute on the simulated desktop and plays the demo in real time, on a fresh machine:
# an empty settings store and no login item, whatever earlier runs left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
hold_lock build/default
cmake --preset default
cmake --build --preset default --target touchmute touchmute-replay
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
echo "Playing examples/demo.tm in real time: each step's comment and command (\"> ...\"), then what TouchMute did with it." >&2
XDG_CONFIG_HOME="$config" build/default/platform/sim/touchmute \
  --trusted --input-monitoring granted --echo --script examples/demo.tm

# The last act, on real input: a Synaptics clickpad's recorded click (a Linux laptop's, from the
# recordings kept with the project's tests) through the Linux touchpad filter, twice.
recordings=tests/recordings
pad="$recordings/touchpads/SynPS2 Synaptics TouchPad"
replay() {
  echo "> touchmute-replay --touchpad '$(basename "$pad").button-rpress.events' --touchpad-desc '$(basename "$pad").desc' $*"
  local out
  out="$(build/default/platform/sim/touchmute-replay --touchpad "$pad.button-rpress.events" \
           --touchpad-desc "$pad.desc" "$@" 2>"$config/summary")"
  echo "  $(grep -c '^E:' <<<"$out") events reach the desktop; the touch and the click among them:"
  grep -E ' 0001 (014a|0110) ' <<<"$out" | sed 's/^/    /' || echo "    (none)"
  echo "  $(cat "$config/summary")"
}
echo
echo "8. Real input (Linux): a clickpad's recorded click, a finger resting, pressing and lifting."
replay
echo "# As recorded, with no key typed: every event passes, the click included."
replay --type -0.1
echo "# A key typed 100 ms before the touch: the finger and its click never reach the desktop."
