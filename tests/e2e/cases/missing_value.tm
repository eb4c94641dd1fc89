# args: --input-monitoring
# status: 2
# An option without its value: one error line and the usage on standard error, exit status 2.
