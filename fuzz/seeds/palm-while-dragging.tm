# touchmute --virtual-time --trusted --input-monitoring undetermined
# The mouse drags while a palm rests on the trackpad, both holding the left button, across a key,
# a freeze, a thaw and a grant of Input Monitoring while running.
down left on mouse
key
down left
move 10 0
drag left 5 5 on mouse
up left on mouse
key
wait 600ms
grant input-monitoring
up left
key
down right
wait 600ms
move 3 0
down right on mouse
up right
up right on mouse
