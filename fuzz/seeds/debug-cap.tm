# touchmute --virtual-time --trusted --input-monitoring granted   (debug flag file present)   (debug log starts at 49970 lines)
# The debug log reaches its cap; switching the flag off and on again writes nothing more.
key
move 12.25 0
key
move 12.25 0
gesture swipe
# debug off
key
# debug on
key
move 12.25 0
wait 500ms
