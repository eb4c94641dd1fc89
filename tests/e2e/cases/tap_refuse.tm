# args: --trusted --input-monitoring granted --tap-refuse
# The system refuses the tap even with the permission: nothing is filtered and the icon warns;
# the retry timer installs the tap within two seconds once the system accepts.
icon
key
click left on mouse
tap refuse off
wait 2s
icon
key
click left on mouse
