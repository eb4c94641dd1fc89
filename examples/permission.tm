# The permission path: TouchMute launched without the Accessibility and Input Monitoring
# permissions. Play it with
#     touchmute --script examples/permission.tm
# The system shows both prompts at launch; until the user grants Accessibility nothing is
# filtered, and the icon is a warning triangle.
icon
key
click left

# The menu leads the way to the Accessibility settings.
menu
choose Needs Accessibility permission…

# The user grants the permissions. Within two seconds TouchMute notices, installs its event
# tap without a restart, and the icon changes.
grant accessibility
grant input-monitoring
wait 2s
icon
key
click left on mouse

# Input Monitoring, granted while TouchMute runs, takes effect from the next key press too: the
# freeze now holds the trackpad, so its moves never reach the system until the typing stops.
wait 1s
key
move 10 0
wait 600ms
move 10 0
