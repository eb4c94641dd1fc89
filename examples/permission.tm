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
