# args: --input-monitoring granted
# Without the Accessibility permission the system discards the posted events, and the report
# says so.
move -1000.5 -100 on mouse
signal usr1
wait 250ms
