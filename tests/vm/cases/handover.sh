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
# The node of a new device named like the pad, polled without forking so it is found at once.
wait_new_clone() { # seconds known-nodes...
  local limit=$(($1 * 50)) i d name
  shift
  for ((i = 0; i < limit; i++)); do
    for d in /sys/class/input/event*; do
      [[ " $* " == *" ${d##*/} "* ]] && continue
      name=""
      read -r name <"$d/device/name" 2>/dev/null
      [ "$name" = "$pad_name" ] && { echo "/dev/input/${d##*/}"; return 0; }
    done
    sleep 0.02
  done
  return 1
}
# Short touches, 5 ms down and 25 ms apart, each at its own position and with its own tracking
# id: a reader of the pad or of the clone tells each one by its X.
write_stream() { # file count
  awk -v n="$2" -v cx="$cx" -v cy="$cy" 'BEGIN {
    for (i = 0; i < n; i++) {
      t = i * 0.030; x = cx - 600 + i * 8
      printf "E: %.6f 0003 002f 0\nE: %.6f 0003 0039 %d\nE: %.6f 0003 0035 %d\n", t, t, 2000 + i, t, x
      printf "E: %.6f 0003 0036 %d\nE: %.6f 0003 003a %d\nE: %.6f 0001 014a 1\n", t, cy, t, 40 + i % 20, t
      printf "E: %.6f 0001 0145 1\nE: %.6f 0003 0000 %d\nE: %.6f 0003 0001 %d\n", t, t, x, t, cy
      printf "E: %.6f 0003 0018 %d\nE: %.6f 0000 0000 0\n", t, 40 + i % 20, t
      t += 0.005
      printf "E: %.6f 0003 0039 -1\nE: %.6f 0001 014a 0\nE: %.6f 0001 0145 0\n", t, t, t
      printf "E: %.6f 0003 0018 0\nE: %.6f 0000 0000 0\n", t, t
    }
  }' >"$1"
}
# The X of each touch that began in a raw recording, one a line.
touch_starts() { # recording
  awk '$1 == "E:" && $3 == "0003" && $4 == "0035" { print $5 + 0 }' "$1" | sort -u
}

# A touch played across the grab reaches libinput once: from the pad before, or from the clone
# after, never both. The grab falls where the daemon's start puts it, so the touches run from
# before the start until well after it. The clone's reader opens it as soon as it appears,
# before udev has reported it to the daemon, which grabs only then.
handover_tap_once() {
  selected handover-tap-once || return 0
  begin handover-tap-once
  local count=140 known before after both lost=0 first_clone node
  write_stream stream.events "$count"
  known=$(cd /sys/class/input && echo event*)
  evemu-record "$pad" >"$work/pad.raw" 2>&1 &
  local pad_reader=$!
  pids+=("$pad_reader")
  sleep 0.5
  systemctl stop touchmute
  play "$pad" stream.events &
  local player=$!
  sleep 0.2
  systemctl start touchmute &
  local starter=$!
  # shellcheck disable=SC2086 # one word per node
  node=$(wait_new_clone 20 $known)
  if [ -n "$node" ]; then
    chrt -f 50 evemu-record "$node" >"$work/clone.raw" 2>&1 &
    pids+=($!)
  fi
  wait "$player" "$starter"
  sleep 1
  kill "$pad_reader" 2>/dev/null
  touch_starts "$work/pad.raw" >pad.x
  touch_starts "$work/clone.raw" >clone.x
  before=$(wc -l <pad.x)
  after=$(wc -l <clone.x)
  both=$(comm -12 pad.x clone.x | wc -l)
  first_clone=$(sort -n clone.x | head -n 1)
  # Lost: a touch after the clone's first that neither side saw. Before it, the clone's reader
  # may not have been open yet.
  if [ -n "$first_clone" ]; then
    lost=$(awk -v n="$count" -v cx="$cx" -v first="$first_clone" 'NR == FNR { seen[$1] = 1; next }
      { seen[$1] = 1 }
      END { for (i = 0; i < n; i++) { x = cx - 600 + i * 8; if (x > first && !seen[x]) l++ } print l + 0 }' \
      pad.x clone.x)
  fi
  if [ -z "$node" ] || [ "$after" -eq 0 ] || [ "$before" -eq 0 ]; then
    verdict FAIL "cannot tell: the grab fell outside the touches (clone ${node:-not found}; from the pad $before, from the clone $after)"
  else
    [ "$both" -eq 0 ] && [ "$lost" -eq 0 ]
    judge $? "$count touches across the restart: from the pad $before, from the clone $after, from both $both, lost after the grab $lost"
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
