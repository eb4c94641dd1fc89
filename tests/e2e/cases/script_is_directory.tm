# args: --script /
# status: 2
# A script that cannot be read (here a directory) is refused the same way.
