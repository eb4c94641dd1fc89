# shellcheck shell=bash disable=SC2154,SC2034 # the helpers and variables of guest.sh
# Sourced by guest.sh. The hand-over at the grab: what the pad sent before it is libinput's and
# what it sends after is the clone's, each touch exactly once, whatever rests on the pad when the
# daemon starts.

grabbed_within() { # seconds
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    touchmutectl status --json 2>/dev/null | grep -q '"grabbed":true' && return 0
    sleep 0.1
  done
  return 1
}
# The node of a new device named like the pad, polled without forking so it is found at once
# (a read from an empty FIFO is the pause).
wait_new_clone() { # seconds known-nodes...
  local limit=$((SECONDS + $1)) d name
  shift
  [ -p "$work/never.fifo" ] || mkfifo "$work/never.fifo"
  while ((SECONDS < limit)); do
    for d in /sys/class/input/event*; do
      [[ " $* " == *" ${d##*/} "* ]] && continue
      name=""
      read -r name <"$d/device/name" 2>/dev/null
      [ "$name" = "$pad_name" ] && { echo "/dev/input/${d##*/}"; return 0; }
    done
    read -r -t 0.02 <>"$work/never.fifo"
  done
  return 1
}
# The touches of the hand-over, each at its own X and with its own tracking id, so that a
# reader of the pad or of the clone tells each one by its X: while a finger rests in slot 0,
# touches 5 ms long, 30 ms apart, in slot 1; then the resting finger lifts, which lets the grab
# happen, and at once whole taps (down and up written together) every 0.4 ms, so that some fall
# while the daemon goes from its last read to the grab; then touches 30 ms apart again.
# One X a line in touches.x.
write_handover() { # file
  awk -v cx="$cx" -v cy="$cy" '
    function ev(type, code, value) { printf "E: %.6f %s %s %d\n", t, type, code, value }
    function syn() { ev("0000", "0000", 0) }
    function down(slot, tool) {
      x = cx - 700 + n * 8; print x >"touches.x"
      ev("0003", "002f", slot); ev("0003", "0039", 3000 + n); ev("0003", "0035", x)
      ev("0003", "003a", 40 + n % 20); n++
      if (tool == "finger") { ev("0001", "014a", 1); ev("0001", "0145", 1) }
      else { ev("0001", "0145", 0); ev("0001", "014d", 1) }
      ev("0003", "0000", x); syn()
    }
    function up(slot, tool) {
      ev("0003", "002f", slot); ev("0003", "0039", -1)
      if (tool == "finger") { ev("0001", "014a", 0); ev("0001", "0145", 0) }
      else { ev("0001", "014d", 0); ev("0001", "0145", 1) }
      syn()
    }
    BEGIN {
      for (i = 0; i < 25; i++) { down(1, "double"); t += 0.005; up(1, "double"); t += 0.025 }
      up(0, "finger")
      for (i = 0; i < 25; i++) { t += 0.0004; down(1, "finger"); up(1, "finger") }
      for (i = 0; i < 40; i++) { t += 0.025; down(1, "finger"); t += 0.005; up(1, "finger") }
    }' >"$1"
}
# The X of each touch that began in a raw recording, one a line.
touch_starts() { # recording
  awk '$1 == "E:" && $3 == "0003" && $4 == "0035" { print $5 + 0 }' "$1" | sort -u
}

# A touch played across the grab reaches libinput once: from the pad before, or from the clone
# after, never both, and none is lost.
handover_tap_once() {
  selected handover-tap-once || return 0
  begin handover-tap-once
  local count before after both lost known node
  write_handover handover.events
  count=$(wc -l <touches.x)
  systemctl stop touchmute
  # A finger in slot 0 holds the grab off until the clone's reader is open.
  {
    printf 'E: 0.000000 0003 002f 0\nE: 0.000000 0003 0039 2999\nE: 0.000000 0003 0035 %d\n' "$((cx + 500))"
    printf 'E: 0.000000 0003 0036 %d\nE: 0.000000 0003 003a 50\nE: 0.000000 0001 014a 1\n' "$cy"
    printf 'E: 0.000000 0001 0145 1\nE: 0.000000 0000 0000 0\n'
  } >rest.events
  play "$pad" rest.events
  evemu-record "$pad" >"$work/pad.raw" 2>&1 &
  local pad_reader=$!
  pids+=("$pad_reader")
  # After the stop: the new clone may take the old one's number.
  known=$(cd /sys/class/input && echo event*)
  systemctl start touchmute
  # shellcheck disable=SC2086 # one word per node
  node=$(wait_new_clone 20 $known)
  if [ -n "$node" ]; then
    chrt -f 50 evemu-record "$node" >"$work/clone.raw" 2>&1 &
    pids+=($!)
    sleep 1
  fi
  play "$pad" handover.events
  sleep 1
  kill "$pad_reader" 2>/dev/null
  touch_starts "$work/pad.raw" | grep -vx "$((cx + 500))" >pad.x
  touch_starts "$work/clone.raw" | grep -vx "$((cx + 500))" >clone.x
  before=$(wc -l <pad.x)
  after=$(wc -l <clone.x)
  both=$(comm -12 pad.x clone.x | wc -l)
  lost=$(sort touches.x | comm -23 - <(sort -u pad.x clone.x) | wc -l)
  if [ -z "$node" ] || [ "$after" -eq 0 ] || [ "$before" -eq 0 ]; then
    verdict FAIL "cannot tell: the grab fell outside the touches (clone ${node:-not found}; of $count touches, from the pad $before, from the clone $after)"
  else
    [ "$both" -eq 0 ] && [ "$lost" -eq 0 ]
    judge $? "$count touches across the grab: from the pad $before, from the clone $after, from both $both, lost $lost"
  fi
  clone_node=$node
  wait_grabbed
  sleep 1
}

# A finger resting in slot 1 when the daemon starts: the kernel names the slot once, before the
# daemon opens the pad, and never again for that finger's lift.
handover_slot1_resting() {
  selected handover-slot1-resting || return 0
  begin handover-slot1-resting
  local x=$((cx + 300)) grabbed=no
  {
    printf 'E: 0.000000 0003 002f 1\nE: 0.000000 0003 0039 900\nE: 0.000000 0003 0035 %d\n' "$x"
    printf 'E: 0.000000 0003 0036 %d\nE: 0.000000 0003 003a 61\nE: 0.000000 0001 014a 1\n' "$cy"
    printf 'E: 0.000000 0001 0145 1\nE: 0.000000 0003 0000 %d\nE: 0.000000 0003 0001 %d\n' "$x" "$cy"
    printf 'E: 0.000000 0003 0018 61\nE: 0.000000 0000 0000 0\n'
  } >slot1-down.events
  printf 'E: 0.000000 0003 002f 1\nE: 0.000000 0003 0039 -1\nE: 0.000000 0001 014a 0\nE: 0.000000 0001 0145 0\nE: 0.000000 0003 0018 0\nE: 0.000000 0000 0000 0\n' >slot1-up.events
  systemctl stop touchmute
  play "$pad" slot1-down.events
  clone_node=""
  systemctl start touchmute
  wait_clone 20
  sleep 1
  play "$pad" slot1-up.events
  grabbed_within 5 && grabbed=yes
  touch_pad 1
  settle
  local copy taps
  copy=$(clone_sysname)
  taps=$(seen | grep -cE "^[- ]${copy:-none} +POINTER_BUTTON +.*BTN_LEFT \(272\) (pressed|released)" || true)
  [ "$grabbed" = yes ] && [ "$taps" -eq 2 ]
  judge $? "finger in slot 1 at start, then lifted: grabbed within 5 s: $grabbed; a tap then, BTN_LEFT events from the copy ${copy:-none}: $taps of 2"
  # A daemon that still believes a finger down would hold every case after this one.
  if [ "$grabbed" = no ]; then
    systemctl stop touchmute
    restart_daemon
  fi
}

handover_cases() {
  handover_tap_once
  handover_slot1_resting
}
