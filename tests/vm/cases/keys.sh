# shellcheck shell=bash disable=SC2154,SC2034 # the helpers and variables of guest.sh
# Sourced by guest.sh. No key leaves the daemon: with --debug on, as users are asked to run it
# when they report a bug, and a monitor open as a member of the group, a burst of keys makes the
# daemon write nothing at all but the watchdog's ping; and afterwards nothing it said or wrote
# anywhere holds any form of those keys (tests/vm/key_leaks.py, tried on the host against a
# table of leak forms).

# The burst of tests/vm/typed_keys.txt: each key with its scan value, pressed and released
# 40 ms apart; J held through three repeats.
write_burst() { # keys-file events-file
  awk '
    $1 ~ /^#/ || NF < 4 { next }
    {
      code = sprintf("%04x", $1); scan = hex($3)
      printf "E: %d.%06d 0004 0004 %d\nE: %d.%06d 0001 %s 1\nE: %d.%06d 0000 0000 0\n", s(t), u(t), scan, s(t), u(t), code, s(t), u(t)
      if ($2 == "J") for (r = 1; r <= 3; r++) {
        t += 0.035
        printf "E: %d.%06d 0004 0004 %d\nE: %d.%06d 0001 %s 2\nE: %d.%06d 0000 0000 0\n", s(t), u(t), scan, s(t), u(t), code, s(t), u(t)
      }
      t += 0.04
      printf "E: %d.%06d 0004 0004 %d\nE: %d.%06d 0001 %s 0\nE: %d.%06d 0000 0000 0\n", s(t), u(t), scan, s(t), u(t), code, s(t), u(t)
      t += 0.04
    }
    function hex(h,   i, v) {
      h = tolower(h); sub(/^0x/, "", h)
      for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
      return v
    }
    function s(x) { return int(x) }
    function u(x) { return int((x - int(x)) * 1000000 + 0.5) }
  ' "$1" >"$2"
}

with_debug() { # on|off
  local dir=/run/systemd/system/touchmute.service.d
  if [ "$1" = on ]; then
    mkdir -p "$dir"
    printf '[Service]\nExecStart=\nExecStart=/usr/sbin/touchmuted --debug\n' >"$dir/debug.conf"
  else
    rm -f "$dir/debug.conf"
  fi
  systemctl daemon-reload
  systemctl stop touchmute
  clone_node=""
  restart_daemon
}

# The write calls the tracer has seen so far, one a line.
calls() { grep -E '^[0-9]+ +[a-z0-9_]+\(' "$work/writes.txt"; }

keys_cases() {
  selected keys-none-leave || return 0
  with_debug on
  begin keys-none-leave
  id vmcheck-member >/dev/null 2>&1 || useradd -M -G touchmute vmcheck-member
  runuser -u vmcheck-member -- touchmutectl monitor >"$work/monitor.txt" 2>&1 &
  local monitor_pid=$! pid writes others leaks status_text files
  pids+=("$monitor_pid")
  write_burst "$share/typed_keys.txt" burst.events
  sleep 1
  pid=$(systemctl show -p MainPID --value touchmute)
  strace -f -qq -p "$pid" -e trace=write,writev,pwrite64,pwritev,pwritev2,sendto,sendmsg,sendmmsg \
    -s 200 -o "$work/writes.txt" &
  local strace_pid=$! control
  sleep 1
  # The tracer's proof that it sees the daemon's writes: a status answer, before the burst.
  touchmutectl status >/dev/null
  sleep 0.3
  control=$(calls | wc -l)
  play "$kbd" burst.events
  sleep 0.5
  kill -INT "$strace_pid"
  wait "$strace_pid" 2>/dev/null
  # Whatever it wrote during the burst, only the watchdog's ping may be among it.
  writes=$(($(calls | wc -l) - control))
  others=$(calls | tail -n +"$((control + 1))" | grep -vc 'WATCHDOG=1' || true)
  kill "$monitor_pid" 2>/dev/null
  wait "$monitor_pid" 2>/dev/null
  # Then everything it said or wrote, and what anyone may ask of it.
  journalctl -b --all -o json -u touchmute >"$work/journal.json"
  journalctl -b --all -o json _PID="$pid" >>"$work/journal.json"
  touchmutectl status --json >"$work/status.json" 2>&1
  runuser -u vmcheck-member -- touchmutectl status --json >"$work/member-status.json" 2>&1
  touchmutectl status >"$work/status.txt" 2>&1
  systemctl show -p StatusText touchmute >"$work/status-text.txt"
  files=()
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find /run/touchmute /var/lib/touchmute /tmp/systemd-private-*-touchmute.service-* \
      /var/tmp/systemd-private-*-touchmute.service-* -type f -print0 2>/dev/null)
  leaks=$(python3 "$share/key_leaks.py" "$share/typed_keys.txt" --journal "$work/journal.json" \
    "$work/monitor.txt" "$work/status.json" "$work/member-status.json" "$work/status.txt" \
    "$work/status-text.txt" "${files[@]}" 2>&1)
  local found=$?
  [ "$control" -gt 0 ] && [ "$others" -eq 0 ] && [ "$found" -eq 0 ]
  local status=$?
  judge $status "$(grep -c '^E:.* 0001 ' burst.events) key events: the daemon's writes $writes (a status answer before: $control), other than the watchdog's ping $others; searched the journal ($(wc -l <"$work/journal.json") entries), $(wc -l <"$work/monitor.txt") monitor lines, status, StatusText, ${#files[@]} files: $(echo "${leaks:-no key found}" | head -n 3 | tr '\n' ';')"
  if ((status)); then
    {
      echo "the daemon's writes during the burst:"
      cat "$work/writes.txt"
      echo "the leaks found:"
      echo "$leaks"
    } >>"$out/keys-none-leave.details"
  fi
  with_debug off
}
