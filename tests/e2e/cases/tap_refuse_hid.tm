# args: --trusted --input-monitoring granted --tap-refuse-hid
# The system refuses event taps at the HID level, as Apple's reference says it does for a
# process not running as root: the tap goes to the session level, where it sees the same
# events, and the guard works as before. The debug log says which level holds the tap.
icon
key
click left on mouse
move 30 5 on mouse
cursor
wait 500ms
move 30 5 on mouse
cursor
