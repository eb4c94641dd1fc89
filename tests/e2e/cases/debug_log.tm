# args: --trusted --input-monitoring granted
# With the flag file /tmp/touchmute-debug present, the program traces key presses, the freeze,
# held moves and pointer events into /tmp/touchmute-debug.log.
move 1 0 on mouse
wait 250ms
key
move 2 0 on mouse
wait 500ms
gesture swipe
scroll 1
