# touchmute --virtual-time --trusted --input-monitoring granted
# A game on the excluded list: a freeze that ends when the game comes to the front, a swallowed
# press whose drag and release are still dropped there, typing and clicking in the game, the
# menu's exclusion item, and lists and wrong types that another process writes.
defaults write excludedApps -array com.valvesoftware.steam
key
down left on mouse
front com.valvesoftware.steam Steam
drag left 12.25 12.25 on mouse
up left on mouse
key
click left
scroll 24.5
gesture magnify
move 12.25 12.25
front com.apple.finder Finder
choose Off While Using “Finder”
key
click left
choose Off While Using “Finder”
key
click left
defaults write excludedApps -string com.valvesoftware.steam
front org.kde.krita Krita
defaults write excludedApps -int 1
defaults write excludedApps -array com.valvesoftware.steam org.kde.krita
key
click right on mouse
defaults delete excludedApps
wait 600ms
