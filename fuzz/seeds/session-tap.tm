# touchmute --virtual-time --input-monitoring granted
# The HID level refused, as Apple's reference says it is for a process that is not root: once
# trusted, the retry installs the tap at the session level and the guard works through it.
tap refuse hid
key
click left
grant accessibility
wait 2000ms
key
click left
move 5 0
wait 600ms
tap refuse off
tap disable timeout
wait 0ms
key
click left on mouse
