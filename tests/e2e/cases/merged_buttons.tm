# args: --trusted --input-monitoring granted
# The mouse drags while a palm rests on the trackpad: the system merges the two devices' left
# buttons, so one press and one release reach it, and every motion meanwhile is a drag.
down left on mouse
move 5 0
down left
move 0 5 on mouse
up left on mouse
drag left 1 0
up left
move 1 0
cursor
# The right button held on the trackpad makes the mouse's motions drags of the right button,
# until the left one is down too.
down right
move 2 0 on mouse
down left on mouse
drag left 2 0 on mouse
up left on mouse
up right
# A hand cannot press what it holds, nor let go of or drag what it does not hold: each is an
# error and changes nothing.
down other
down other
click other
up other on mouse
drag right 1 1
up other
# A press made while the freeze holds the trackpad counts again once the trackpad is let go:
# the next motion first makes the press, then the drag.
key
down left
wait 600ms
move 1 0
up left
# Its release, had it come first, would have made no event at all.
key
down right
wait 600ms
up right
