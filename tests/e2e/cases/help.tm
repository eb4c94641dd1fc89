# args: --trusted --input-monitoring granted
# `help` prints the summary of the commands, ending with one empty line, and the run goes on;
# with a word after it, it is an error like any other.
help
help me
cursor
