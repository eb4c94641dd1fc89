#!/usr/bin/env bash
# The panel indicator's end-to-end test: a virtual X display (Xvfb, with GLX), a private session
# bus (dbus-run-session) and no system bus, a real panel and a watcher of the test's own on it,
# a real touchmuted on a temporary socket, stand-ins for a broken or busy one, and a real
# gamemoded. Writes the screenshot of the open menu and the figures (memory, wake-ups, calls
# to each stand-in) to build/indicator-e2e/.
# Usage: scripts/indicator-e2e.sh [BUILD_DIR]   (default build/default, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
out=build/indicator-e2e
scripts/install-deps.sh
scripts/install-deps.sh xvfb xfce4-panel xdotool dbus-daemon python3-gi gir1.2-gtk-3.0 gamemode \
  mesa-utils
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
hold_lock "$build"
hold_lock "$out"
[ -f "$build/build.ninja" ] || cmake --preset default
cmake --build "$build" --target touchmuted touchmutectl touchmute-indicator
mkdir -p "$out"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x480x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

# Each test run gets its own settings and caches; nothing of the caller's session is used.
home=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
env -i PATH="$PATH" HOME="$home" DISPLAY="$display" LANG=C.UTF-8 PYTHONDONTWRITEBYTECODE=1 \
  XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
  dbus-run-session -- /usr/bin/python3 tests/indicator/e2e/run_indicator_e2e.py \
  --build "$build" --source . --out "$out" --idle "${INDICATOR_IDLE_SECONDS:-10}"
