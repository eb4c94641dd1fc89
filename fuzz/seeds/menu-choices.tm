# touchmute --virtual-time --trusted --input-monitoring granted --login-fail
# Every item of the menu, the login service failing and back, then quit.
menu
choose Ignore Clicks While Typing
key
choose Ignore Clicks While Typing
choose Also Ignore Scrolling & Gestures
key
scroll 12.25
choose Also Freeze Cursor
choose Delay After Typing > 1.5 s
choose Launch at Login
login fail off
choose Launch at Login
login set requires-approval
choose Needs Accessibility permission…
choose Quit TouchMute
