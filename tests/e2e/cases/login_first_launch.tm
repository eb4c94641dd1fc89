# args: --trusted --input-monitoring granted
# The first launch from /Applications registers the login item; the menu's "Launch at Login"
# then toggles it, and a failing login-item service changes nothing.
login
choose Launch at Login
login
login fail on
choose Launch at Login
login
login fail off
login set requires-approval
choose Launch at Login
login
defaults read loginItemOffered
