# args: --trusted --input-monitoring granted
# A key press opens a 500 ms typing window: a click inside it is swallowed with its release,
# one at exactly 500 ms passes, and a Command shortcut opens no window.
click left on mouse
key
wait 100ms
click left on mouse
wait 399ms
click left on mouse
wait 1ms
click left on mouse
key cmd
click left on mouse
