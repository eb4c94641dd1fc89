# touchmute --virtual-time --trusted --input-monitoring granted
# A key, a palm brush on the trackpad swallowed with its late release, then a real click.
choose Also Freeze Cursor
key
wait 120ms
down left
wait 580ms
up left
click left
