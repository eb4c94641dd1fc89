# args: --trusted --input-monitoring granted
# A palm brushing the trackpad 120 ms after a key press is swallowed whole: the press, its
# drags, and its release even when it comes after the window has closed. The next click passes.
choose Also Freeze Cursor
key
wait 120ms
down left
drag left 4 3
wait 580ms
up left
click left
cursor
