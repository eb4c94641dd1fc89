# args: --trusted --input-monitoring granted
# Settings written by another process take effect at once. A text value reads as the default
# (enabled stays on, the window stays 500 ms); a number reads as a boolean (blockScroll 0 is
# off). `defaults read` shows what is stored, sorted, strings quoted and escaped. A change of
# `enabled` made outside the menu does not redraw the icon.
defaults write enabled -string no
defaults write blockScroll -int 0
defaults write windowMs -string "fast" \ slow
defaults write blockCursor -int 1
key
wait 499ms
click left on mouse
scroll 1 on mouse
menu
close
defaults read
defaults write windowMs -int 2000
key
wait 1999ms
click left on mouse
defaults delete windowMs
defaults read windowMs
defaults write enabled -bool false
key
click left on mouse
icon
