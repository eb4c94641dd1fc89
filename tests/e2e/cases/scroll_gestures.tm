# args: --trusted --input-monitoring granted
# Scrolling and gestures in the typing window are swallowed while "Also Ignore Scrolling &
# Gestures" is on, and pass once it is off; clicks are swallowed either way.
defaults write blockCursor -bool false
key
scroll -3
scroll 2 on mouse
gesture swipe
gesture magnify
choose Also Ignore Scrolling & Gestures
key
scroll -3
gesture swipe
gesture rotate
click left
