# shellcheck shell=bash disable=SC2154,SC2034,SC2016 # the helpers and variables of guest.sh
# Sourced by guest.sh. The typing window ends: with the window at 2 s, what a key held back
# passes again once the window is over, and a second key moves the end. Each time is judged in
# libinput's own clock, from the line of the key that opened the window.

# A one-finger slide of 0.3 s from near the centre, for motion that is no tap.
write_slide() { # file
  local i x
  touches=$((touches + 1))
  {
    printf 'E: 0.000000 0003 002f 0\nE: 0.000000 0003 0039 %d\n' "$((700 + touches))"
    for ((i = 0; i <= 20; i++)); do
      x=$((cx - 400 + i * 40))
      printf 'E: %d.%06d 0003 0035 %d\nE: %d.%06d 0003 0036 %d\n' 0 "$((i * 15000))" "$x" 0 "$((i * 15000))" "$cy"
      ((i == 0)) && printf 'E: 0.000000 0003 003a 50\nE: 0.000000 0001 014a 1\nE: 0.000000 0001 0145 1\n'
      printf 'E: %d.%06d 0003 0000 %d\nE: %d.%06d 0003 0001 %d\n' 0 "$((i * 15000))" "$x" 0 "$((i * 15000))" "$cy"
      ((i == 0)) && printf 'E: 0.000000 0003 0018 50\n'
      printf 'E: %d.%06d 0000 0000 0\n' 0 "$((i * 15000))"
    done
    printf 'E: 0.320000 0003 0039 -1\nE: 0.320000 0001 014a 0\nE: 0.320000 0001 0145 0\n'
    printf 'E: 0.320000 0003 0018 0\nE: 0.320000 0000 0000 0\n'
  } >"$1"
}

# Seconds in libinput's clock from the case's first key press to the first line that matches
# the awk condition, or "none".
after_key() { # awk-condition
  awk -v kbd="$(sysname "$kbd")" '
    function t() { for (i = 1; i <= NF; i++) if ($i ~ /^\+[0-9.]+s$/) return substr($i, 2) + 0 }
    { sub(/^-/, "", $1) }
    $1 == kbd && $2 == "KEYBOARD_KEY" && / pressed/ && key == "" { key = t(); next }
    key != "" && ('"$1"') { printf "%.2f\n", t() - key; found = 1; exit }
    END { if (!found) print "none" }' "$work/case.log"
}
# Seconds in libinput's clock between the case's first two key presses, or "none".
between_keys() {
  awk -v kbd="$(sysname "$kbd")" '
    function t() { for (i = 1; i <= NF; i++) if ($i ~ /^\+[0-9.]+s$/) return substr($i, 2) + 0 }
    { sub(/^-/, "", $1) }
    $1 == kbd && $2 == "KEYBOARD_KEY" && / pressed/ { k[n++] = t() }
    END { if (n >= 2) printf "%.2f\n", k[1] - k[0]; else print "none" }' "$work/case.log"
}
later_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "none" && a + 0 > b + 0) }'; }
earlier_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "none" && a + 0 < b + 0) }'; }
one_left_click() {
  [ "$left_pressed" -eq 1 ] && [ "$left_released" -eq 1 ] && [ "$pressed" -eq 1 ] && [ "$released" -eq 1 ]
}
left_press='$2 == "POINTER_BUTTON" && /BTN_LEFT \(272\) pressed/'

window_cases() {
  if selected window-tap-inside; then
    begin window-tap-inside
    play "$kbd" key.events
    sleep 0.3
    touch_pad 1
    settle
    nothing_through
    judge $? "a tap 0.3 s after the key: $(pointer_summary)"
  fi
  if selected window-tap-after; then
    begin window-tap-after
    play "$kbd" key.events
    sleep 3
    touch_pad 1
    settle
    at=$(after_key "$left_press")
    one_left_click && later_than "$at" 2.0
    judge $? "a tap 3 s after the key: $(pointer_summary); pressed ${at} s after the key"
  fi
  if selected window-second-key; then
    # A tap 3 s after the first key and 1.5 s after the second is held back; one 3 s after the
    # second passes, which also shows where the held one fell in libinput's clock.
    begin window-second-key
    play "$kbd" key.events
    sleep 1.5
    play "$kbd" key.events
    sleep 1.5
    touch_pad 1
    settle 0.5
    held=$((pressed + released))
    sleep 1.2
    touch_pad 1
    settle
    gap=$(between_keys)
    at=$(after_key "$left_press")
    [ "$held" -eq 0 ] && one_left_click && later_than "$at" 4.0 && earlier_than "$gap" 2.0
    judge $? "keys ${gap} s apart; from the first key: a tap at 3 s gave $held button events, one at 4.5 s: $(pointer_summary), pressed at ${at} s"
  fi
  local what
  for what in motion scroll; do
    selected "window-$what-after" || continue
    begin "window-$what-after"
    play "$kbd" key.events
    sleep 3
    if [ "$what" = motion ]; then
      write_slide slide.events
      play "$pad" slide.events
    else
      play "$pad" "$scroll_events"
    fi
    settle
    if [ "$what" = motion ]; then
      at=$(after_key '$2 == "POINTER_MOTION"')
      [ "$motion" -ge 1 ]
    else
      at=$(after_key '$2 ~ /^POINTER_(AXIS|SCROLL)/')
      [ "$scroll" -ge 1 ]
    fi
    judge $? "$what 3 s after the key: $(pointer_summary); first ${at} s after the key"
  done
  if selected window-freeze-off; then
    begin window-freeze-off
    touchmutectl freeze off >/dev/null
    play "$kbd" key.events
    write_slide slide.events
    play "$pad" slide.events
    touch_pad 1
    settle
    at=$(after_key '$2 == "POINTER_MOTION"')
    [ "$motion" -ge 1 ] && [ $((pressed + released)) -eq 0 ] && earlier_than "$at" 2.0
    judge $? "freeze off, a slide then a tap after the key: $(pointer_summary); motion from ${at} s after the key"
    touchmutectl freeze on >/dev/null
  fi
}
