#!/usr/bin/env bash
# The cases of scripts/vm-check.sh, run as root inside the guest once systemd has reached
# multi-user. It installs the package as users do, makes a virtual clickpad and keyboard with
# evemu, and judges each case by what `libinput debug-events --udev seat0 --enable-tap` printed
# while it ran, or, where libinput cannot tell (a stop's last frames, the hand-over at the grab,
# a clone's axes), by the devices' own raw events and state; never by the daemon's word alone.
# The cases of one idea each live in cases/ (case-files/ in the share). Each case
# writes one line, `ok` or `FAIL`, NAME and what was seen, to results/summary; a failed case
# also writes libinput's lines and the daemon's journal from its time to results/NAME.details.
#
# usage (by the guest's vmcheck.service): guest.sh SHARE, where SHARE holds the package, the
# recordings, and `cases`: the names or name prefixes to run, one a line (none: all).
set -uo pipefail
share=$1
out=$share/results
recordings=$share/recordings
work=/run/vmcheck
mkdir -p "$work" "$out"
cd "$work" || exit 1

pad_name="SynPS/2 Synaptics TouchPad"
pad_desc="$recordings/SynPS2 Synaptics TouchPad.desc"
click_events="$recordings/SynPS2 Synaptics TouchPad.button-rpress.events"
scroll_events="$recordings/SynPS2 Synaptics TouchPad.two-finger-vert-scroll.events"
keyboard_desc="$recordings/Lenovo ThinkPad Compact USB Keyboard with TrackPoint.keyboard.events"
log=$out/libinput.log
: >"$log"
pids=()

# ---- selection and verdicts

mapfile -t wanted < <(grep -v '^$' "$share/cases" 2>/dev/null || true)
selected() { # name
  ((${#wanted[@]} == 0)) && return 0
  local w
  for w in "${wanted[@]}"; do [[ "$1" == "$w"* ]] && return 0; done
  return 1
}
# Whether any case whose name starts with PREFIX is to run.
any_selected() { # prefix
  ((${#wanted[@]} == 0)) && return 0
  local w
  for w in "${wanted[@]}"; do [[ "$1" == "$w"* || "$w" == "$1"* ]] && return 0; done
  return 1
}

case_name=""
case_line=0
case_since=0
begin() { # name
  case_name=$1
  case_line=$(wc -l <"$log")
  case_since=$(date +%s)
  echo "-- $1"
}
# libinput's lines since the case began.
seen() { tail -n +"$((case_line + 1))" "$log"; }
verdict() { # ok|FAIL text
  printf '%-4s %-28s %s\n' "$1" "$case_name" "$2" | tee -a "$out/summary"
  [ "$1" = ok ] && return
  {
    echo "libinput, from the case's start:"
    seen | tail -n 60
    echo "touchmute's journal, from the case's start:"
    journalctl -u touchmute --no-pager -o short-monotonic --since "@$((case_since - 1))" | tail -n 40
  } >"$out/$case_name.details"
}
judge() { # condition-status text
  if [ "$1" -eq 0 ]; then verdict ok "$2"; else verdict FAIL "$2"; fi
}

# ---- event files: a still 60 ms touch at the pad's centre, from the description's axis ranges

axis() { # code -> "min max"
  awk -v code="$1" '$1 == "A:" && $2 == code { print $3, $4 }' "$pad_desc"
}
read -r x_min x_max < <(axis 35)
read -r y_min y_max < <(axis 36)
cx=$(((x_min + x_max) / 2))
cy=$(((y_min + y_max) / 2))
spread=$(((x_max - x_min) / 10))

# One finger (or two, a slot each) down at t=0, up at 60 ms.
# Each touch lands a little apart from the last, with another pressure: the kernel drops a
# value equal to the one it holds, and a reader that did not see the last touch (libinput
# while the pad was grabbed, or a new copy) would then see none.
touches=0
write_touch() { # fingers file [down-only|up-only]
  local fingers=$1 part=${3:-both} tool=0145 t=0.060000 s x y p
  [ "$fingers" -eq 2 ] && tool=014d
  [ "$part" = up-only ] && t=0.000000
  touches=$((touches + 1))
  x=$((cx + (touches % 16) * 29 - 230))
  y=$((cy + (touches % 7) * 31 - 100))
  p=$((44 + touches % 13))
  {
    if [ "$part" != up-only ]; then
      for ((s = 0; s < fingers; s++)); do
        printf 'E: 0.000000 0003 002f %d\nE: 0.000000 0003 0039 %d\n' "$s" "$((500 + s))"
        printf 'E: 0.000000 0003 0035 %d\nE: 0.000000 0003 0036 %d\n' "$((x + s * spread))" "$y"
        printf 'E: 0.000000 0003 003a %d\n' "$p"
      done
      printf 'E: 0.000000 0001 014a 1\nE: 0.000000 0001 %s 1\n' "$tool"
      printf 'E: 0.000000 0003 0000 %d\nE: 0.000000 0003 0001 %d\n' "$x" "$y"
      printf 'E: 0.000000 0003 0018 %d\nE: 0.000000 0003 001c 4\nE: 0.000000 0000 0000 0\n' "$p"
    fi
    if [ "$part" != down-only ]; then
      for ((s = 0; s < fingers; s++)); do
        printf 'E: %s 0003 002f %d\nE: %s 0003 0039 -1\n' "$t" "$s" "$t"
      done
      printf 'E: %s 0001 014a 0\nE: %s 0001 %s 0\n' "$t" "$t" "$tool"
      printf 'E: %s 0003 0018 0\nE: %s 0003 001c 0\nE: %s 0000 0000 0\n' "$t" "$t" "$t"
    fi
  } >"$2"
}
printf 'E: 0.000000 0001 0110 1\nE: 0.000000 0000 0000 0\n' >button-down.events
printf 'E: 0.000000 0001 0110 0\nE: 0.000000 0000 0000 0\n' >button-up.events
# KEY_A typed; Shift pressed, released, and both at once (a marker that opens no window).
printf 'E: 0.000000 0001 001e 1\nE: 0.000000 0000 0000 0\nE: 0.030000 0001 001e 0\nE: 0.030000 0000 0000 0\n' >key.events
printf 'E: 0.000000 0001 002a 1\nE: 0.000000 0000 0000 0\n' >shift-down.events
printf 'E: 0.000000 0001 002a 0\nE: 0.000000 0000 0000 0\n' >shift-up.events
cat shift-down.events shift-up.events >shift.events

# ---- devices, libinput and the daemon

# evemu-device prints "NAME: /dev/input/eventN" and keeps the device until it is killed.
device_node=""
device_pid=""
make_device() { # description-file label
  evemu-device "$1" >"$work/$2.device" 2>&1 &
  device_pid=$!
  pids+=("$device_pid")
  local i
  for ((i = 0; i < 100; i++)); do
    device_node=$(grep -o '/dev/input/event[0-9]*' "$work/$2.device" || true)
    [ -n "$device_node" ] && return 0
    sleep 0.1
  done
  echo "evemu-device made no device from $1: $(cat "$work/$2.device")"
  return 1
}
play() { # node events-file
  evemu-play "$1" <"$2"
}
# A fresh touch on the pad: one or two fingers tapping, or one landing or lifting.
touch_pad() { # fingers [down-only|up-only]
  write_touch "$1" touch.events "${2:-both}"
  play "$pad" touch.events
}
gesture() { # tap|two-finger-tap|click|scroll
  case $1 in
    tap) touch_pad 1 ;;
    two-finger-tap) touch_pad 2 ;;
    click) play "$pad" "$click_events" ;;
    scroll) play "$pad" "$scroll_events" ;;
  esac
}
sysname() { basename "$1"; }

# libinput's DEVICE_ADDED lines give the node, the name follows; the clone has the pad's name
# on another node. Waits for one added after the case began.
clone_node=""
wait_clone() { # seconds
  local i node
  for ((i = 0; i < $1 * 4; i++)); do
    node=$(seen | awk -v name="$pad_name" -v pad="$(sysname "$pad")" '
      { sub(/^-/, "", $1) }
      $2 == "DEVICE_ADDED" && index($0, name) && $1 != pad { node = $1 }
      END { print node }')
    if [ -n "$node" ]; then
      clone_node=/dev/input/$node
      return 0
    fi
    sleep 0.25
  done
  return 1
}
# The clone appears before the grab: wait for the grab too, briefly, where status says it.
wait_grabbed() {
  local i
  for ((i = 0; i < 30; i++)); do
    touchmutectl status --json 2>/dev/null | grep -qE '"grabbed":true|"state":"(grabbed|filtering|active)"' &&
      return 0
    sleep 0.1
  done
}
# Waits until libinput has printed nothing new for a while (taps end 180 ms after the lift),
# then tallies what it printed since the case began.
settle() { # minimum-seconds
  local size last=-1 i
  sleep "${1:-0.5}"
  for ((i = 0; i < 30; i++)); do
    size=$(wc -c <"$log")
    [ "$size" = "$last" ] && break
    last=$size
    sleep 0.3
  done
  tally
}
tally() {
  seen >"$work/case.log"
  read -r left_pressed left_released right_pressed right_released pressed released motion scroll \
    gestures buttons < <(awk '
      $2 == "POINTER_BUTTON" {
        match($0, /BTN_[A-Z]+ \([0-9]+\) (pressed|released)/)
        what = substr($0, RSTART, RLENGTH); sub(/ \([0-9]+\)/, "", what)
        list = list (list == "" ? "" : ", ") what
        if (what ~ / pressed/) p++; else r++
        if (what == "BTN_LEFT pressed") lp++; if (what == "BTN_LEFT released") lr++
        if (what == "BTN_RIGHT pressed") rp++; if (what == "BTN_RIGHT released") rr++
      }
      $2 == "POINTER_MOTION" { m++ }
      $2 ~ /^POINTER_(AXIS|SCROLL)/ { sc++ }
      $2 ~ /^GESTURE_/ { g++ }
      END { print lp + 0, lr + 0, rp + 0, rr + 0, p + 0, r + 0, m + 0, sc + 0, g + 0, (list == "" ? "none" : list) }
    ' "$work/case.log")
}
count() { grep -cE "$1" "$work/case.log" || true; }
pointer_summary() {
  echo "buttons: $buttons; motion $motion; scroll $scroll; gestures $gestures"
}
passed_left() { [ "$left_pressed" -ge 1 ] && [ "$left_released" -ge 1 ]; }
clone_sysname() { sysname "$clone_node"; }
restart_daemon() {
  begin restart
  systemctl start touchmute
  wait_clone 15
  wait_grabbed
  sleep 2
}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  journalctl -b --no-pager -o short-monotonic -u touchmute >"$out/journal.txt"
}
trap cleanup EXIT

# The cases kept in files of their own, one idea each; they use the helpers above and below.
for cases_file in "$share"/case-files/*.sh; do
  # shellcheck source=/dev/null
  source "$cases_file"
done

echo "== installing the package"
deb=$(ls "$share"/touchmute_*.deb)
# The guest is offline, and everything the package depends on is installed: apt resolves
# against the installed packages rather than reading every index over 9p, and man-db does not
# rebuild its index for two pages.
mount -t tmpfs lists /var/lib/apt/lists
rm -f /var/lib/man-db/auto-update
begin package-active
install_started=$SECONDS
(cd "$share" && apt install -y "./$(basename "$deb")") >"$out/apt-install.log" 2>&1
install_status=$?
active=$(systemctl is-active touchmute)
[ "$install_status" -eq 0 ] && [ "$active" = active ]
judge $? "apt install: exit $install_status in $((SECONDS - install_started)) s; systemctl is-active: $active"

stdbuf -oL libinput debug-events --udev seat0 --enable-tap >"$log" 2>&1 &
pids+=($!)
begin devices
make_device "$pad_desc" pad || exit 1
pad=$device_node
pad_pid=$device_pid
make_device "$keyboard_desc" keyboard || exit 1
kbd=$device_node
touchmutectl window 2s >/dev/null
wait_clone 20
wait_grabbed
# The cases below test the daemon at work; its start is the at-start case's business.
sleep 2
echo "pad $pad, keyboard $kbd, clone ${clone_node:-none}"

# ---- pass-through: nothing typed, everything reaches libinput

if selected pass-tap; then
  begin pass-tap
  touch_pad 1
  settle
  passed_left
  judge $? "$(pointer_summary)"
fi
if selected pass-two-finger-tap; then
  begin pass-two-finger-tap
  touch_pad 2
  settle
  [ "$right_pressed" -ge 1 ] && [ "$right_released" -ge 1 ]
  judge $? "$(pointer_summary)"
fi
if selected pass-click; then
  begin pass-click
  play "$pad" "$click_events"
  settle
  [ "$pressed" -ge 1 ] && [ "$released" -ge 1 ]
  judge $? "$(pointer_summary)"
fi
if selected pass-scroll; then
  begin pass-scroll
  play "$pad" "$scroll_events"
  settle
  [ "$scroll" -ge 1 ]
  judge $? "$(pointer_summary)"
fi

# ---- typing: a key just before (the window is 2 s) lets nothing through

nothing_through() { [ $((pressed + released + motion + scroll + gestures)) -eq 0 ]; }
typed_then() { # name gesture
  if selected "$1"; then
    begin "$1"
    play "$kbd" key.events
    gesture "$2"
    settle
    nothing_through
    judge $? "$(pointer_summary)"
  fi
}
typed_then typing-tap tap
typed_then typing-two-finger-tap two-finger-tap
typed_then typing-click click
typed_then typing-scroll scroll
if selected typing-tap-freeze-off; then
  begin typing-tap-freeze-off
  touchmutectl freeze off >/dev/null
  play "$kbd" key.events
  touch_pad 1
  settle
  [ $((pressed + released)) -eq 0 ]
  judge $? "$(pointer_summary)"
  touchmutectl freeze on >/dev/null
fi

window_cases

# ---- deliberate, off, any keyboard

if selected deliberate-shift-tap; then
  begin deliberate-shift-tap
  play "$kbd" key.events
  play "$kbd" shift-down.events
  touch_pad 1
  play "$kbd" shift-up.events
  settle
  passed_left
  judge $? "$(pointer_summary)"
fi
if selected off-tap; then
  begin off-tap
  touchmutectl off >/dev/null
  play "$kbd" key.events
  touch_pad 1
  settle
  passed_left
  judge $? "$(pointer_summary)"
  touchmutectl on >/dev/null
fi
if selected any-keyboard-hotplug; then
  begin any-keyboard-hotplug
  make_device "$keyboard_desc" keyboard2
  kbd2=$device_node
  for ((i = 0; i < 50; i++)); do
    [ "$(touchmutectl status --json | grep -o 'Lenovo ThinkPad Compact USB Keyboard' | wc -l)" -ge 2 ] &&
      break
    sleep 0.1
  done
  play "$kbd2" key.events
  touch_pad 1
  settle
  nothing_through
  judge $? "second keyboard $kbd2; $(pointer_summary)"
fi

# ---- at start: taps in the first second after a restart reach libinput when they happen

if selected at-start; then
  sleep 2  # the last window closed
  begin at-start
  # Eight taps 0.4 s apart in one replay, played as soon as the restart returns: they span
  # the daemon's start, its copy's making and its grab, however long each takes here. A Shift
  # press (which opens no window) played on the keyboard just before is the mark in libinput's
  # own clock from which each press's delay is measured.
  taps=8
  for ((k = 0; k < taps; k++)); do
    write_touch 1 tap.events
    awk -v k="$k" '{ $2 = sprintf("%.6f", $2 + 0.4 * k); print }' tap.events
  done >taps.events
  restart_began=$(cut -d' ' -f1 /proc/uptime)
  systemctl restart touchmute
  restarted=$(cut -d' ' -f1 /proc/uptime)
  play "$kbd" shift.events
  play "$pad" taps.events
  settle 1
  # Each press against the mark, less its tap's lift in the replay: about the start of one
  # evemu-play for the first, which a busy machine makes longer; the others against the first,
  # which is about 0 when every tap arrives on time.
  read -r first drift < <(awk -v kbd="$(sysname "$kbd")" '
    function t() { for (i = 1; i <= NF; i++) if ($i ~ /^\+[0-9.]+s$/) return substr($i, 2) + 0 }
    { sub(/^-/, "", $1) }
    $1 == kbd && $2 == "KEYBOARD_KEY" && / pressed/ && !marked { mark = t(); marked = 1 }
    $2 == "POINTER_BUTTON" && /BTN_LEFT \(272\) pressed/ && marked {
      d = t() - mark - 0.06 - 0.4 * n++
      if (n == 1) first = d; else list = list sprintf(" %.2f", d - first)
    }
    END { printf "%s %s\n", (n ? sprintf("%.2f", first) : "none"), (list == "" ? "none" : list) }' \
    "$work/case.log")
  awk -v first="$first" -v drift="$drift" 'BEGIN {
    if (first == "none" || first > 1.5) exit 1
    n = drift == "none" ? 0 : split(drift, d, " ")
    for (i = 1; i <= n; i++) if (d[i] + 0 > 0.6 || d[i] + 0 < -0.3) exit 1
  }'
  on_time=$?
  [ "$left_pressed" -eq "$taps" ] && [ "$left_released" -eq "$taps" ] && [ "$on_time" -eq 0 ]
  judge $? "restart took $(echo "$restarted $restart_began" | awk '{ printf "%.2f", $1 - $2 }') s, then $taps taps 0.4 s apart: BTN_LEFT pressed $left_pressed, released $left_released; first press ${first} s after the mark, the others' delays against it (s):${drift/#none/ none}"
  wait_clone 10
  wait_grabbed
fi

handover_cases

# ---- fail-open: whatever happens to the daemon or the pad, nothing stays down or lost

if selected package-security; then
  begin package-security
  exposure=$(systemd-analyze security touchmute 2>&1 | grep -oE 'Overall exposure level.*: [0-9.]+' | grep -oE '[0-9.]+$')
  awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 2.0) }'
  judge $? "systemd-analyze security: ${exposure:-no score}"
fi
if selected fail-open-kill; then
  # systemd would start it again at once (Restart=on-failure): keep it down for the case.
  mkdir -p /run/systemd/system/touchmute.service.d
  printf '[Service]\nRestart=no\n' >/run/systemd/system/touchmute.service.d/vmcheck.conf
  systemctl daemon-reload
  begin fail-open-kill
  copy=$(clone_sysname)
  systemctl kill -s KILL touchmute
  for ((i = 0; i < 50; i++)); do
    systemctl is-active --quiet touchmute || break
    sleep 0.1
  done
  settle 0.5
  removed=$(count "^[- ]$copy +DEVICE_REMOVED")
  touch_pad 1
  settle
  from_pad=$(seen | grep -cE "^[- ]$(sysname "$pad") +POINTER_BUTTON +.*BTN_LEFT \(272\) (pressed|released)" || true)
  left=$(grep -c "Name=\"$pad_name\"" /proc/bus/input/devices)
  [ "$removed" -eq 1 ] && [ "$from_pad" -eq 2 ]
  judge $? "copy $copy removed: $removed; pad devices left: $left; BTN_LEFT events from the pad itself: $from_pad of 2; $(pointer_summary)"
  rm -rf /run/systemd/system/touchmute.service.d
  systemctl daemon-reload
  restart_daemon
fi
# A finger resting on the pad is a hold to libinput; its end is the touch's end.
if selected fail-open-stop-finger; then
  begin fail-open-stop-finger
  copy=$(clone_sysname)
  touch_pad 1 down-only
  settle 0.5
  held=$(count "^[- ]$copy +GESTURE_HOLD_BEGIN")
  stop_line=$(wc -l <"$log")
  systemctl stop touchmute
  settle 0.5
  ended=$(tail -n +"$((stop_line + 1))" "$log" | grep -cE "^[- ]$copy +GESTURE_HOLD_END" || true)
  touch_pad 1 up-only
  [ "$held" -ge 1 ] && [ "$ended" -ge 1 ]
  judge $? "copy $copy: hold begun $held, ended after the stop $ended; $(seen | grep -E "^[- ]$copy +GESTURE_HOLD_END" | awk '{ $1 = $1; print }' | tail -n 1)"
  restart_daemon
fi
if selected fail-open-stop-click; then
  begin fail-open-stop-click
  copy=$(clone_sysname)
  touch_pad 1 down-only
  play "$pad" button-down.events
  settle 0.5
  pressed=$(count "^[- ]$copy +POINTER_BUTTON .* pressed")
  stop_line=$(wc -l <"$log")
  systemctl stop touchmute
  settle 0.5
  released=$(tail -n +"$((stop_line + 1))" "$log" | grep -cE "^[- ]$copy +POINTER_BUTTON .* released, seat count: 0" || true)
  play "$pad" button-up.events
  touch_pad 1 up-only
  [ "$pressed" -eq 1 ] && [ "$released" -eq 1 ]
  judge $? "copy $copy: pressed $pressed, released after the stop $released; $(pointer_summary)"
  restart_daemon
fi
stop_cases
if selected fail-open-pad-removed; then
  begin fail-open-pad-removed
  copy=$(clone_sysname)
  touch_pad 1 down-only
  settle 0.5
  kill "$pad_pid"
  settle 0.5
  removed=$(count "^[- ]($copy|$(sysname "$pad")) +DEVICE_REMOVED")
  running=$(systemctl is-active touchmute)
  make_device "$pad_desc" pad-again
  pad=$device_node
  pad_pid=$device_pid
  clone_node=""
  wait_clone 15
  wait_grabbed
  touch_pad 1
  settle
  new_copy=$(clone_sysname)
  taps=$(seen | grep -cE "^[- ]${new_copy:-none} +POINTER_BUTTON +.*BTN_LEFT \(272\) (pressed|released)" || true)
  [ "$removed" -eq 2 ] && [ "$running" = active ] && [ -n "$new_copy" ] && [ "$taps" -eq 2 ]
  judge $? "pad and copy $copy removed: $removed of 2; daemon $running; new pad $(sysname "$pad"), new copy ${new_copy:-none}; BTN_LEFT events from it: $taps of 2"
fi

slotless_cases

# ---- the package

if selected package-status-group; then
  begin package-status-group
  useradd -M -G touchmute vmcheck-member 2>/dev/null
  useradd -M vmcheck-other 2>/dev/null
  member=$(runuser -u vmcheck-member -- touchmutectl status 2>&1)
  member_status=$?
  other=$(runuser -u vmcheck-other -- touchmutectl status 2>&1)
  other_status=$?
  [ "$member_status" -eq 0 ] && [ "$other_status" -ne 0 ]
  judge $? "in the group: exit $member_status ($(echo "$member" | head -n 1)); outside: exit $other_status ($(echo "$other" | head -n 1))"
fi
if selected package-member-caps; then
  begin package-member-caps
  id vmcheck-member >/dev/null 2>&1 || useradd -M -G touchmute vmcheck-member
  as_member() { setpriv --reuid=vmcheck-member --regid=vmcheck-member --init-groups "$@"; }
  # One user opens more monitors than it may have: two stay, the rest are refused, and root
  # and the user's own status are answered, by the kernel's word on who asks.
  monitors=()
  for _ in $(seq 20); do
    as_member touchmutectl monitor >/dev/null 2>&1 &
    monitors+=($!)
  done
  # Each is a process of its own, slow to start under emulation: wait for the refused to end.
  alive=20
  for _ in $(seq 60); do
    alive=0
    for pid in "${monitors[@]}"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
    [ "$alive" -le 2 ] && break
    sleep 0.5
  done
  sleep 1
  alive=0
  for pid in "${monitors[@]}"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
  touchmutectl status >/dev/null 2>&1
  root_status=$?
  as_member touchmutectl status >/dev/null 2>&1
  member_status=$?
  kill "${monitors[@]}" 2>/dev/null
  wait "${monitors[@]}" 2>/dev/null
  sleep 0.5
  # A hold seen by a member: held, and neither who holds nor the typing window.
  held=$(touchmutectl hold -- setpriv --reuid=vmcheck-member --regid=vmcheck-member --init-groups touchmutectl status --json 2>&1)
  after=$(touchmutectl status --json 2>&1)
  [ "$alive" -eq 2 ] && [ "$root_status" -eq 0 ] && [ "$member_status" -eq 0 ] &&
    [[ "$held" == *'"held":true'* ]] && [[ "$held" != *holds* ]] && [[ "$held" != *windowOpen* ]] &&
    [[ "$after" == *'"held":false'* ]]
  judge $? "of a member's 20 monitors $alive stay; root's status: exit $root_status; the member's: exit $member_status; a member's view while held: $(echo "$held" | grep -o '"held":[a-z]*' || echo "$held" | head -n 1); after: $(echo "$after" | grep -o '"held":[a-z]*')"
fi
control_cases
if selected package-uinput-closed; then
  begin package-uinput-closed
  id vmcheck-member >/dev/null 2>&1 || useradd -M -G touchmute vmcheck-member
  runuser -u vmcheck-member -- test -w /dev/uinput
  writable=$?
  judge $((writable == 0)) "/dev/uinput $(stat -c '%A %U:%G' /dev/uinput); writable for a member of touchmute: $([ "$writable" -eq 0 ] && echo yes || echo no)"
fi
if selected cost; then
  begin cost
  pid=$(systemctl show -p MainPID --value touchmute)
  frames=$(grep -c ' 0000 0000 0$' "$scroll_events")
  strace -c -f -p "$pid" -o "$work/strace.txt" &
  strace_pid=$!
  sleep 1
  play "$pad" "$scroll_events"
  settle 0.5
  kill -INT "$strace_pid"
  wait "$strace_pid"
  # A call made at least once every ten frames is the frames' cost; rarer ones (the watchdog's
  # ping, a timer) are time's, and are shown apart.
  read -r calls per_frame each other < <(awk -v f="$frames" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
      if ($4 * 10 >= f) { c += $4; e = e (e == "" ? "" : ",") $NF "=" $4 }
      else o = o (o == "" ? "" : ",") $NF "=" $4
    }
    END { printf "%d %.2f %s %s\n", c, c / f, (e == "" ? "none" : e), (o == "" ? "none" : o) }' \
    "$work/strace.txt")
  awk -v p="$per_frame" 'BEGIN { exit !(p > 0 && p <= 3.0) }'
  judge $? "$per_frame system calls per frame ($calls over $frames frames: $each; besides, now and then: $other)"
fi
keys_cases
if selected package-journal-no-keys; then
  begin package-journal-no-keys
  journal=$(journalctl -u touchmute -o cat --no-pager)
  keys=$(echo "$journal" | grep -ciE 'KEY_[A-Z0-9]+|key ?code|LEFTSHIFT|\bcode [0-9]+' || true)
  [ "$keys" -eq 0 ]
  judge $? "$(echo "$journal" | wc -l) journal lines, $keys naming a key"
fi
if selected package-purge; then
  begin package-purge
  copy=$(clone_sysname)
  purge_started=$SECONDS
  apt purge -y touchmute >"$out/apt-purge.log" 2>&1
  purge_status=$?
  settle 0.5
  unit=$(systemctl list-unit-files touchmute.service --no-legend | wc -l)
  removed=$(count "^[- ]$copy +DEVICE_REMOVED")
  state=$([ -e /var/lib/touchmute ] && echo kept || echo gone)
  uinput=$(stat -c '%a %U:%G' /dev/uinput)
  [ "$purge_status" -eq 0 ] && [ "$unit" -eq 0 ] && [ "$removed" -eq 1 ] && [ "$state" = gone ] &&
    [ "$uinput" = "600 root:root" ]
  judge $? "apt purge: exit $purge_status in $((SECONDS - purge_started)) s; unit files left $unit; copy $copy removed $removed; /var/lib/touchmute $state; /dev/uinput $uinput"
fi

touch "$out/done"
