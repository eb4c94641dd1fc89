# args: --trusted --input-monitoring granted
# Diagnostics: the debug log and the self-test. Play it with
#     touch /tmp/touchmute-debug
#     touchmute --trusted --input-monitoring granted --script examples/diagnostics.tm
#     cat /tmp/touchmute-debug.log /tmp/touchmute-selftest.txt
#     rm /tmp/touchmute-debug
# While the flag file /tmp/touchmute-debug exists, key presses, the freeze, held moves and
# pointer events are traced into /tmp/touchmute-debug.log.
key
move 12 0 on mouse
wait 600ms
gesture swipe

# SIGUSR1 runs the self-test, here sent by the console; from another terminal,
# `kill -USR1 <pid>` does the same. It posts a key press, then a pointer move, and a quarter
# of a second later writes a one-line report to /tmp/touchmute-selftest.txt.
signal usr1
wait 300ms
