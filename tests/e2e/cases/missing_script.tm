# args: --script /nonexistent/touchmute-e2e-script.tm
# status: 2
# A script that does not exist stops the program before it starts: one error line, the usage,
# exit status 2, nothing on standard output.
