# touchmute --virtual-time --trusted --input-monitoring granted
# The tap disabled between a swallowed press and its release, which goes by unseen; a press
# after the notification must get its release.
key
down left on mouse
tap disable timeout
up left on mouse
wait 2000ms
down left on mouse
up left on mouse
key
down right on mouse
tap disable user
wait 0ms
up right on mouse
