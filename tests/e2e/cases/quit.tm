# args: --trusted --input-monitoring granted
# Quit ends the program at once: work still pending (the self-test's move and report) never
# runs, and nothing after it is played.
signal usr1
quit
key
