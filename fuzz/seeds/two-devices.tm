# touchmute --virtual-time --trusted --input-monitoring denied
# Both devices at once, drags, scrolls and gestures with modifiers, freezing without the seize.
key
down left on mouse
down right
drag left 49 98 on mouse
drag right 735 49
scroll 49 shift on mouse
gesture magnify ctrl
up left on mouse
up right
key opt
move 98 0
key cmd
wait 0ms
