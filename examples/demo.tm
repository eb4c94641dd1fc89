# args: --trusted --input-monitoring granted
# TouchMute's story in a minute, played on the simulated desktop (./scripts/demo.sh). With
# --echo, each step's comment and command ("> ...") come first, then what the user would see:
# an input event and what became of it, or the answer to a question. An event that "passed"
# reached the applications; one that was "dropped" TouchMute swallowed; one that was "seized"
# never reached the system at all, because TouchMute held its device.

# The first line above, "login-item register ok", came at launch: started from /Applications for
# the first time, TouchMute registered itself as a login item, once.

# 1. Typing. Every key press opens a 500 ms typing window; key presses themselves always pass.
key
key
key
wait 2s

# 2. A palm brushes the trackpad 120 ms after a key press. The click is swallowed whole: the
#    press, its drag, and its release, although that comes after the window has closed.
#    (The cursor freeze is off for this act, so that the trackpad's input reaches the guard.)
choose Also Freeze Cursor
key
wait 120ms
down left
drag left 3 2
wait 600ms
up left
wait 2s

# 3. A Shift-click inside the window is deliberate, and passes.
key
wait 100ms
click left shift
wait 2s

# 4. The freeze. With "Also Freeze Cursor" back on, a key press takes hold of the trackpad: its
#    moves and clicks never reach the system ("seized"), and a nudge of the mouse is dropped, the
#    cursor kept where it was. 500 ms after the last key press the trackpad is let go, and it
#    moves the cursor again.
choose Also Freeze Cursor
key
move 40 10
click left
move 15 0 on mouse
cursor
wait 600ms
move 40 10
cursor
wait 2s

# 5. The menu: the switches, the delay, and the counters of what was held back: the palm's
#    click of act 2 and the mouse's nudge of act 4.
menu
close
wait 2s

# 6. A longer delay, chosen from the menu: a click 750 ms after a key press is still swallowed,
#    and once the second is up, clicks pass again.
choose Delay After Typing > 1 s
key
wait 750ms
click left on mouse
wait 500ms
click left on mouse
wait 2s

# 7. A game. With the game in front, "Off While Using “Steam”" turns TouchMute off for it: the
#    keys held for moving open no typing window, and clicks and the trackpad's aim all pass.
#    The icon shows TouchMute paused until another application comes to the front.
front com.valvesoftware.steam Steam
choose Off While Using “Steam”
icon
key
click left
move 30 -5
front com.apple.finder Finder
icon
key
click left on mouse

# The end of the script quits TouchMute, as choosing "Quit TouchMute" does.
