# args: --trusted --input-monitoring granted
# A game is excluded and in front; then the user brings up a tool that has no bundle identifier
# (a bare executable). The tool is in front: the guard is on again, so a click right after a
# key is dropped, and the menu offers no "Off While Using" item, since such a tool cannot be
# excluded. Another tool without an identifier comes to the front too; Finder's item returns.
defaults write excludedApps -array com.valvesoftware.steam
front com.valvesoftware.steam Steam
icon
key
click left on mouse
front - Tool
icon
key
click left on mouse
menu
close
front - Other Tool
key
click left on mouse
front com.apple.finder Finder
menu
close
