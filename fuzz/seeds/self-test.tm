# touchmute --virtual-time --trusted --input-monitoring granted   (debug flag file present)
# The self-test during a freeze and after one.
key
signal usr1
wait 200ms
wait 2000ms
signal usr1
wait 2000ms
