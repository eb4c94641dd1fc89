# args: --trusted --turbo
# status: 2
# An unknown option: one error line and the usage on standard error, exit status 2.
