# args: --trusted --input-monitoring granted
# The system disables the tap: input passes unseen until the notification reaches the tap at
# the next wait, which enables it again.
defaults write blockCursor -bool false
key
tap disable timeout
click left
key
wait 0ms
click left
wait 600ms
tap disable user
key
click left
wait 0ms
key
click left
