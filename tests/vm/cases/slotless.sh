# shellcheck shell=bash disable=SC2154,SC2034 # the helpers and variables of guest.sh
# Sourced by guest.sh. A pad without slots, made from the clickpad's description with its
# multitouch axes taken out: libinput reads only its single-touch axes. Its stop must not turn a
# resting finger into a tap, and its first contact after a grab must start where the pad says,
# although the kernel sends no position that has not changed.

slotless_name="TouchMute check pad without slots"
write_slotless_desc() { # file
  awk -v name="$slotless_name" '
    $1 == "N:" { print "N: " name; next }
    $1 == "B:" && $2 == "03" { print "B: 03 03 00 00 11 00 00 00 00"; next }
    $1 == "A:" && $2 ~ /^(2f|35|36|39|3a)$/ { next }
    { print }' "$pad_desc" >"$1"
}
# One finger landing at X Y (with a pressure of its own), or lifting.
write_single() { # file down|up [x y pressure]
  if [ "$2" = down ]; then
    printf 'E: 0.000000 0003 0000 %d\nE: 0.000000 0003 0001 %d\nE: 0.000000 0003 0018 %d\n' "$3" "$4" "$5"
    printf 'E: 0.000000 0001 014a 1\nE: 0.000000 0001 0145 1\nE: 0.000000 0000 0000 0\n'
  else
    printf 'E: 0.000000 0001 014a 0\nE: 0.000000 0001 0145 0\nE: 0.000000 0003 0018 0\nE: 0.000000 0000 0000 0\n'
  fi >"$1"
}
# ABS_X and ABS_Y as the kernel holds them for a device.
abs_xy() { # node
  python3 - "$1" <<'EOF'
import fcntl, struct, sys
with open(sys.argv[1], "rb") as device:
    def value(code):
        info = bytearray(24)  # struct input_absinfo: six ints, the value first
        fcntl.ioctl(device, (2 << 30) | (24 << 16) | (ord("E") << 8) | (0x40 + code), info)
        return struct.unpack("6i", info)[0]
    print(value(0), value(1))
EOF
}

slotless_stop_no_click() {
  selected slotless-stop-no-click || return 0
  begin slotless-stop-no-click
  write_single down.events down "$((cx - 200))" "$((cy + 100))" 57
  write_single up.events up
  play "$pad" down.events
  sleep 0.1
  systemctl stop touchmute
  settle
  play "$pad" up.events
  [ "$pressed" -eq 0 ] && [ "$released" -eq 0 ]
  judge $? "a finger down 0.1 s, then the stop: $(pointer_summary)"
  restart_daemon
}

# The clone is made while a finger rests at one place; the finger moves and lifts before the
# grab, then lands again exactly where it lifted, so the kernel sends no ABS_X or ABS_Y with it.
slotless_first_contact() {
  selected slotless-first-contact || return 0
  begin slotless-first-contact
  local x0=$((cx - 500)) y0=$((cy - 300)) x1=$((cx + 450)) y1=$((cy + 250)) pad_xy clone_xy grabbed=no
  systemctl stop touchmute
  write_single rest.events down "$x0" "$y0" 48
  play "$pad" rest.events
  clone_node=""
  systemctl start touchmute
  wait_clone 20
  sleep 0.5
  {
    printf 'E: 0.000000 0003 0000 %d\nE: 0.000000 0003 0001 %d\nE: 0.000000 0000 0000 0\n' "$x1" "$y1"
    printf 'E: 0.050000 0001 014a 0\nE: 0.050000 0001 0145 0\nE: 0.050000 0003 0018 0\nE: 0.050000 0000 0000 0\n'
  } >move-lift.events
  play "$pad" move-lift.events
  grabbed_within 5 && grabbed=yes
  write_single again.events down "$x1" "$y1" 52
  play "$pad" again.events
  sleep 0.5
  pad_xy=$(abs_xy "$pad")
  clone_xy=$(abs_xy "$clone_node")
  write_single up.events up
  play "$pad" up.events
  [ "$grabbed" = yes ] && [ "$pad_xy" = "$x1 $y1" ] && [ "$clone_xy" = "$pad_xy" ]
  judge $? "grabbed: $grabbed; with the first contact after it, the pad holds x y $pad_xy, the clone $clone_xy (made at $x0 $y0)"
}

slotless_cases() {
  any_selected slotless || return 0
  local synaptics_pid=$pad_pid clickpad_name=$pad_name
  pad_name=$slotless_name
  write_slotless_desc slotless.desc
  kill "$synaptics_pid"
  make_device slotless.desc slotless || return 0
  pad=$device_node
  pad_pid=$device_pid
  clone_node=""
  begin slotless-setup
  wait_clone 20
  wait_grabbed
  sleep 1
  slotless_stop_no_click
  slotless_first_contact
  # The clickpad again, for the package's cases.
  kill "$pad_pid"
  pad_name=$clickpad_name
  make_device "$pad_desc" pad-back || return 0
  pad=$device_node
  pad_pid=$device_pid
  clone_node=""
  begin pad-back
  wait_clone 20
  wait_grabbed
  sleep 1
}
