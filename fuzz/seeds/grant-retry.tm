# touchmute --virtual-time --input-monitoring undetermined
# Launched without permissions: the retry tick installs the tap once Accessibility is granted.
key
click left
grant accessibility
wait 1999ms
wait 1ms
grant input-monitoring
key
down left on mouse
wait 2000ms
up left on mouse
