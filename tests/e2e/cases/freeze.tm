# args: --trusted --input-monitoring granted
# With "Also Freeze Cursor" on, a key press seizes the trackpad: its input never reaches the
# system, a mouse move is dropped and the cursor put back. Each key press extends the freeze;
# 500 ms after the last one the trackpad is let go.
key
move 10 0
click left
move 25 5 on mouse
cursor
wait 300ms
key
wait 499ms
move 10 0
wait 1ms
move 10 0
cursor
