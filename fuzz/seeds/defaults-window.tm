# touchmute --virtual-time --trusted --input-monitoring granted
# Another process writes the window out of range and of the wrong type.
defaults write windowMs -int 0
key
click left on mouse
defaults write windowMs -int -9223372036854775808
key
wait 0ms
defaults write windowMs -int 18446744073710
key
click left on mouse
defaults write windowMs -string yes
key
defaults write blockCursor -bool false
key
defaults delete windowMs
defaults write enabled -int 0
key
