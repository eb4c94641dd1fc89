# args: --trusted --input-monitoring granted
# Inside the typing window, presses and scrolls made with a modifier held pass and are not
# counted; a key press with only Shift or Option held still opens the window.
key
click left shift on mouse
click right ctrl on mouse
click other opt on mouse
click left cmd+shift on mouse
scroll -3 shift on mouse
click left on mouse
key shift+opt
click right on mouse
menu
