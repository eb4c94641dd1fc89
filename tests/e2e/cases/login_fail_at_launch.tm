# args: --trusted --input-monitoring granted --login-fail
# The first launch's registration fails silently and is not tried again.
login
defaults read loginItemOffered
