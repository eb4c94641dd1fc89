# Launched without either permission: both prompts show and nothing is filtered. The menu leads
# to the Accessibility settings; once the permission is granted the retry timer installs the
# tap, and the icon changes, within two seconds.
icon
menu
close
choose Needs Accessibility permission…
key
click left
grant accessibility
grant input-monitoring
wait 1999ms
icon
wait 1ms
icon
key
click left on mouse
