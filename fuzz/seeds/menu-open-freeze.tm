# touchmute --virtual-time --trusted --input-monitoring granted
# The menu held open past the end of the window: the thaw waits for the menu to close.
key
menu
wait 700ms
move 24.5 0 on mouse
close
wait 0ms
key shift
