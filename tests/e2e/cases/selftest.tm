# args: --trusted --input-monitoring granted
# SIGUSR1 runs the self-test: a posted key press, 100 ms later a posted move that the freeze
# holds, and 150 ms after that the report.
signal usr1
wait 99ms
cursor
wait 1ms
wait 150ms
