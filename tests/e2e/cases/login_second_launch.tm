# prior-run: --trusted --input-monitoring granted
# args: --trusted --input-monitoring granted
# At the second launch nothing is registered again; the registration made at the first launch
# persists, as does loginItemOffered, and unregistering from the menu sticks.
login
choose Launch at Login
login
