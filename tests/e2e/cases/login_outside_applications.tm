# args: --trusted --input-monitoring granted --bundle /Users/me/Downloads/TouchMute.app
# Launched from outside /Applications, the first launch registers nothing, but the offer is
# spent all the same.
login
defaults read
