# args: --trusted --input-monitoring granted
# Every line that cannot be understood gets its error on standard error and changes nothing;
# the run goes on and ends normally.
jump
key ctrl+hyper
down
down middle
click left on
click left on keyboard
drag left 5
drag left five 5
move 1
move 1 2 3
scroll
gesture pinch
gesture swipe on mouse
wait
wait 5
wait 1.5
wait 2min
wait -1s
wait 0.0000000001s
wait 99999999999999999999s
choose
choose Show Everything
choose Delay After Typing
choose Delay After Typing > 42 ms
choose Delay After Typing >
choose Clicks blocked since launch: 0
signal usr2
grant camera
revoke input-monitoring
deny accessibility
tap
tap disable
tap refuse maybe
login set approved
login fail
defaults
defaults read a b
defaults write windowMs
defaults write windowMs -int
defaults write windowMs -int 1.5
defaults write windowMs -int 9223372036854775808
defaults write windowMs -int +5
defaults write enabled -bool yes
defaults write enabled -float 1
defaults write note -string
defaults delete
quit now
menu please
defaults read
cursor
icon
