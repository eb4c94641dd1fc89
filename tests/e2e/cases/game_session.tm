# args: --trusted --input-monitoring granted
# A game session. With the game in front, the user turns TouchMute off for it from the menu.
# There, the keys held for moving open no typing window: clicks, scrolls and the trackpad's aim
# all pass, and the icon shows TouchMute paused. Back in Finder, typing guards again; a press
# swallowed there just before switching to the game still has its release dropped.
defaults read excludedApps
front com.valvesoftware.steam Steam
menu
choose Off While Using “Steam”
defaults read excludedApps
icon
key
click left
move 12 -3
key
scroll -2
front com.apple.finder Finder
icon
key
move 5 0
down left on mouse
front com.valvesoftware.steam Steam
drag left 5 0 on mouse
up left on mouse
click left on mouse
front com.apple.finder Finder
key
click left on mouse
menu
close
defaults write excludedApps -array com.valvesoftware.steam com.apple.finder
icon
defaults read
