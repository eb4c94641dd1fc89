#!/usr/bin/env bash
# On a Linux machine with uinput and the touchmute package installed (run as root): makes a
# virtual clickpad and keyboard from the recordings' descriptions with evemu-device, then
# plays a click on the pad with evemu-play twice, once just after a key typed on the keyboard
# and once alone, and reads what libinput makes of it with `libinput debug-events`. The click
# must never arrive after the key, and must arrive without it. Then the service stops and its
# copy of the pad must be gone. Every failure says what it saw.
set -euo pipefail
cd "$(dirname "$0")/.."

recordings=tests/linux_daemon/recordings
pad_desc="$recordings/touchpads/SynPS2 Synaptics TouchPad.desc"
click="$recordings/touchpads/SynPS2 Synaptics TouchPad.button-rpress.events"
keyboard="$recordings/keyboards/Lenovo ThinkPad Compact USB Keyboard with TrackPoint.keyboard.events"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  echo "== touchmuted's journal"
  journalctl -u touchmute --no-pager -o cat | tail -40 || true
}
trap cleanup EXIT
fail() {
  echo "::error::$*"
  exit 1
}

[ -c /dev/uinput ] || fail "no /dev/uinput: this machine refuses uinput"
systemctl is-active --quiet touchmute || fail "touchmute.service is not running"

# evemu-device prints "NAME: /dev/input/eventN" and keeps the device until it is killed.
make_device() { # description-file output-file
  evemu-device "$1" > "$2" &
  pids+=($!)
  for _ in $(seq 50); do
    node=$(grep -o '/dev/input/event[0-9]*' "$2" || true)
    [ -n "$node" ] && { echo "$node"; return; }
    sleep 0.1
  done
  fail "evemu-device made no device from $1 (uinput refused?)"
}
pad=$(make_device "$pad_desc" "$work/pad.txt")
kbd=$(make_device "$keyboard" "$work/kbd.txt")
echo "virtual pad $pad, virtual keyboard $kbd"

# Wait until touchmuted has taken both and grabbed the pad.
for _ in $(seq 100); do
  status=$(touchmutectl status --json || true)
  if echo "$status" | grep -q "\"devnode\":\"$pad\",\"grabbed\":true" &&
     echo "$status" | grep -q "Lenovo ThinkPad Compact USB Keyboard"; then
    break
  fi
  sleep 0.1
done
touchmutectl status
echo "$status" | grep -q "\"grabbed\":true" || fail "touchmuted did not grab the virtual pad"

key_events="$work/key.events"
printf 'E: 0.000000 0001 001e 1\nE: 0.000000 0000 0000 0\nE: 0.030000 0001 001e 0\nE: 0.030000 0000 0000 0\n' \
  > "$key_events"

# Plays the click, after a typed key when asked, while libinput reports on the whole seat;
# prints how many button events libinput saw.
clicks_seen() { # with-key|alone
  local log="$work/libinput-$1.txt"
  stdbuf -oL libinput debug-events > "$log" 2>&1 &
  local watcher=$!
  pids+=("$watcher")
  for _ in $(seq 50); do
    grep -q "DEVICE_ADDED" "$log" && break
    sleep 0.1
  done
  sleep 1
  [ "$1" = "with-key" ] && evemu-play "$kbd" < "$key_events"
  evemu-play "$pad" < "$click"
  sleep 1
  kill "$watcher"
  wait "$watcher" 2>/dev/null || true
  echo "-- libinput, $1:" >&2
  grep -v "DEVICE_ADDED" "$log" >&2 || true
  grep -c "POINTER_BUTTON" "$log" || true
}

with_key=$(clicks_seen with-key)
sleep 1  # the window long closed
alone=$(clicks_seen alone)
touchmutectl status
echo "button events: $with_key after the key, $alone without it"
[ "$with_key" -eq 0 ] || fail "the click after a typed key reached libinput"
[ "$alone" -gt 0 ] || fail "the click without a key never reached libinput"

# Fail-open: stopped, the daemon takes its copy of the pad away and lets go of the pad.
systemctl stop touchmute
sleep 0.5
if grep -q "touchmute-clone" /proc/bus/input/devices; then
  fail "the pad's copy outlived the service"
fi
echo "device check passed"
