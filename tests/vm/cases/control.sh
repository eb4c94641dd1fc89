# shellcheck shell=bash disable=SC2154,SC2034 # the helpers and variables of guest.sh
# Sourced by guest.sh. The service as its users meet it: a reload of a settings file with a
# mistake fails and the journal says where, the settings in force staying; a second touchmuted
# started by hand on the service's socket refuses and leaves the service reachable.

control_cases() {
  local settings=/var/lib/touchmute/settings.json
  if selected package-reload-refuses; then
    begin package-reload-refuses
    local before after status_bad status_good journal window
    before=$(touchmutectl window)
    cp "$settings" "$work/settings.kept" 2>/dev/null
    printf '{\n  "enabled": true,\n  "windowMs": "forever"\n}\n' >"$settings"
    systemctl reload touchmute >"$work/reload.txt" 2>&1
    status_bad=$?
    after=$(touchmutectl window)
    journal=$(journalctl -u touchmute -o cat --no-pager | grep -c 'line 3, column 3: windowMs is not' || true)
    printf '{"windowMs": "750ms", "enabled": true}\n' >"$settings"
    systemctl reload touchmute >>"$work/reload.txt" 2>&1
    status_good=$?
    window=$(touchmutectl window)
    touchmutectl window "$before" >/dev/null
    [ "$status_bad" -ne 0 ] && [ "$after" = "$before" ] && [ "$journal" -ge 1 ] &&
      [ "$status_good" -eq 0 ] && [ "$window" = "750 ms" ]
    judge $? "a bad file: reload exit $status_bad, window $before -> $after, journal lines with the place $journal; a good one: exit $status_good, window $window"
  fi
  if selected package-second-daemon; then
    begin package-second-daemon
    local main_pid said second_status reach
    main_pid=$(systemctl show -p MainPID --value touchmute)
    said=$(timeout 10 touchmuted --socket /run/touchmute/control --settings "$work/second.json" 2>&1)
    second_status=$?
    touchmutectl status >/dev/null 2>&1
    reach=$?
    [ "$second_status" -ne 0 ] &&
      echo "$said" | grep -q "touchmuted is already running on /run/touchmute/control (pid $main_pid)" &&
      [ "$reach" -eq 0 ] && [ "$(systemctl is-active touchmute)" = active ]
    judge $? "second touchmuted: exit $second_status ($(echo "$said" | tail -n 1)); the service's status afterwards: exit $reach"
  fi
}
