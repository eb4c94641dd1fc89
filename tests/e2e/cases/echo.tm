# args: --trusted --input-monitoring granted --echo
# With --echo each line of input comes first: a comment as it stands,
   key   # a command trimmed, its inline comment kept

	# an indented comment, as it stands
bogus command
cursor
