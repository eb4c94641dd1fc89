# args: --trusted --input-monitoring granted
# While the menu is open the thaw timer waits: after the window a mouse move passes, but the
# trackpad stays seized until the menu closes, when the overdue thaw runs at once.
key
choose Delay After Typing > 250 ms
key
menu
wait 600ms
move 5 0 on mouse
move 5 0
close
move 5 0
cursor
