# touchmute --virtual-time --trusted --input-monitoring granted
# A button held through typing: no freeze may seize the trackpad under it.
down left
key
drag left 24.5 12.25
key
wait 600ms
up left
key
down right on mouse
key
up right on mouse
