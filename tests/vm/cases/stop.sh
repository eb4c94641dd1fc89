# shellcheck shell=bash disable=SC2154,SC2034 # the helpers and variables of guest.sh
# Sourced by guest.sh. A stop ends what the clone showed, in the clone's own events: libinput
# clears its state when a device goes, whatever the device said last, so only a reader of the
# clone's raw events can tell a clean stop from a crash. The reader runs at real-time priority:
# the kernel drops what a reader has not read by the time the device goes.

# Starts a raw reader of the clone into FILE; returns once it has the device open.
record_clone() { # file
  chrt -f 50 evemu-record "$clone_node" >"$1" 2>&1 &
  recorder_pid=$!
  pids+=("$recorder_pid")
  local i
  for ((i = 0; i < 50; i++)); do
    grep -q '^N:' "$1" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.3
}
# Waits for the reader to end by itself, as it does when its device goes; "gone" or "stayed".
recorder_end() {
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$recorder_pid" 2>/dev/null || { echo gone; return; }
    sleep 0.1
  done
  kill "$recorder_pid" 2>/dev/null
  echo stayed
}
# What the recording shows, as one line of words: the frame (counted by SYN_REPORTs, from 1) of
# the first palm, button release, contact end (tracking id -1), BTN_TOUCH 0 and BTN_TOOL_FINGER
# 0, and whether the last event is a SYN_REPORT. The kernel itself releases every key still
# down when a device goes, in a frame of its own after the device's last: BTN_TOUCH, the tool
# and the button, never a palm or a slot's end.
raw_ending() { # file
  awk '
    $1 != "E:" { next }
    { n++; type = $3; code = $4; value = $5 + 0; last = type code }
    type == "0003" && code == "0037" && value == 2 && !palm { palm = f + 1 }
    type == "0001" && code ~ /^01(10|11|12)$/ && value == 0 && !button { button = f + 1 }
    type == "0003" && code == "0039" && value == -1 && !lift { lift = f + 1 }
    type == "0001" && code == "014a" && value == 0 && !touch { touch = f + 1 }
    type == "0001" && code == "0145" && value == 0 && !tool { tool = f + 1 }
    type == "0000" && code == "0000" { f++ }
    END {
      printf "events=%d frames=%d palm=%d button=%d lift=%d touch=%d tool=%d closed=%d\n",
        n, f, palm, button, lift, touch, tool, (last == "00000000")
    }' "$1"
}
word() { # name line
  echo "$2" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'
}

# A clean stop, with a finger down and, if asked, the click held.
stop_raw_case() { # name with-click
  selected "$1" || return 0
  begin "$1"
  touch_pad 1 down-only
  [ "$2" = yes ] && play "$pad" button-down.events
  settle 0.5
  record_clone "$work/$1.raw"
  systemctl stop touchmute
  local went ending palm button lift touch tool closed
  went=$(recorder_end)
  ending=$(raw_ending "$work/$1.raw")
  palm=$(word palm "$ending")
  button=$(word button "$ending")
  lift=$(word lift "$ending")
  touch=$(word touch "$ending")
  tool=$(word tool "$ending")
  closed=$(word closed "$ending")
  play "$pad" button-up.events
  touch_pad 1 up-only
  # The palm frame first, then (with a click) the release no later, then the contact's end
  # with BTN_TOUCH and the tool in its frame, and the recording ends on a SYN_REPORT: every
  # frame closed before the device went.
  [ "$went" = gone ] && [ "$palm" -gt 0 ] && [ "$lift" -gt "$palm" ] && [ "$touch" -eq "$lift" ] &&
    [ "$tool" -eq "$lift" ] && [ "$closed" -eq 1 ] &&
    { [ "$2" != yes ] || { [ "$button" -gt 0 ] && [ "$button" -le "$lift" ]; }; }
  local status=$?
  judge $status "clone's last events ($went after the stop): $ending"
  ((status)) && { echo "the clone's raw events:"; cat "$work/$1.raw"; } >>"$out/$1.details"
  restart_daemon
}

# The control: a daemon killed cannot end anything, so the same reader must see no palm and no
# slot's end (the kernel's own release of the keys it may see). If it does, the reader cannot
# tell a clean stop from a crash here, and the cases above prove nothing.
stop_kill_control() {
  selected stop-raw-kill-control || return 0
  begin stop-raw-kill-control
  touch_pad 1 down-only
  settle 0.5
  record_clone "$work/kill.raw"
  # Restart=on-failure starts it again; the reader's device is gone by then.
  systemctl kill -s KILL touchmute
  local went ending lift palm
  went=$(recorder_end)
  ending=$(raw_ending "$work/kill.raw")
  lift=$(word lift "$ending")
  palm=$(word palm "$ending")
  touch_pad 1 up-only
  if [ "$lift" -eq 0 ] && [ "$palm" -eq 0 ] && [ "$went" = gone ]; then
    verdict ok "killed: no contact end ($went; $ending)"
  else
    verdict FAIL "killed, yet the reader saw a palm or a slot's end, or no removal: it cannot tell a clean stop from a crash ($went; $ending)"
  fi
  clone_node=""
  wait_clone 20
  wait_grabbed
  sleep 2
}

stop_cases() {
  stop_raw_case stop-raw-finger no
  stop_raw_case stop-raw-click yes
  stop_kill_control
}
