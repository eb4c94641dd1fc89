# touchmute --virtual-time --trusted --input-monitoring granted   (debug flag file present)
# Typing freezes the cursor: moves are held, the mouse still moves, the thaw follows the last key.
key
move 24.5 0
move 0 49 on mouse
key
wait 499ms
move 12.25 12.25
wait 1ms
move 12.25 0
