# args: --trusted --input-monitoring granted
# The cursor stays on the two displays: the main one (0, 0)-(1440, 900) and one to its left
# (-1280, 0)-(0, 800). Positions are sums of doubles, never rounded.
move -0.25 0.125 on mouse
cursor
move -5000 -5000 on mouse
cursor
move 0 5000 on mouse
cursor
move 5000 0 on mouse
cursor
move 0.1 0.2 on mouse
move 0.1 0.2 on mouse
cursor
