#!/usr/bin/env bash
# The latency case, PID 1 of scripts/vm-latency.sh's guest (booted on QEMU's instruction clock,
# so that every time here counts guest instructions). Two virtual pads from one recorded
# description: touchmuted, run directly, takes one; the bare forwarder the other. Both copies
# are measured in turn by the same real-time player and reader (latency-probe), interleaved,
# with five idle keyboards plugged in besides the one typed on. Writes results/summary (the
# figures, and `ok`/`FAIL` lines), the raw delays, and results/done; then powers off.
#
# usage: guest.sh SHARE, where SHARE/files holds the programs (the touchmuted to measure, the
# forwarder, the probe), the recordings and the udev rule, and SHARE/env the limits.
set -uo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
share=$1
out=$share/results
work=/run/work
mkdir -p "$out" "$work"
# shellcheck source=/dev/null
. "$share/env"
poweroff() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 10
}
# The guest's own limit, as PID 1 cannot be timed out from outside.
(sleep "${LIMIT:-420}" && echo "FAIL guest: over ${LIMIT:-420} s" >>"$out/summary" && poweroff) &
ln -sf /proc/self/fd /dev/fd
mkdir -p /dev/shm && mount -t tmpfs shm /dev/shm
exec >"$out/guest.log" 2>&1

# Run from the guest's memory, not through the share, so no page of them is fetched mid-run.
cp -r "$share/files" "$work/files"
probe=$work/files/bin/latency-probe
forwarder=$work/files/bin/bare-forwarder
DAEMON=$work/files/bin/touchmuted
recordings=$work/files/recordings
pad_desc="$recordings/touchpads/SynPS2 Synaptics TouchPad.desc"
pad_name="SynPS/2 Synaptics TouchPad"
keyboard_desc="$recordings/keyboards/Lenovo ThinkPad Compact USB Keyboard with TrackPoint.keyboard.events"
frames=${FRAMES:-3000}  # per measured run
MAX_P99=${MAX_P99:-1.10}  # the daemon's p99 and CPU per frame against the floor's, at most
MAX_CPU=${MAX_CPU:-1.10}
MAX_TYPING=${MAX_TYPING:-1.30}  # the daemon's p99 while typing against the floor's untyped
warmup=200              # dropped at each run's start
long_frames=${LONG_FRAMES:-20000}

say() { echo "$*" | tee -a "$out/summary"; }
verdict() { # condition-status text
  if [ "$1" -eq 0 ]; then say "ok   $2"; else say "FAIL $2"; fi
}

# ---- the machine: udev (the daemon reads its properties), the busy loop, the devices

mkdir -p /run/udev/rules.d
cp "$work/files/75-touchmute.rules" /run/udev/rules.d/60-touchmute.rules
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add
udevadm settle
# Never idle: an idle guest's sleep is skipped in host time and its wake-ups are the host's.
chrt -i 0 sh -c 'while :; do :; done' &

pids=()
device_node=""
make_device() { # description label
  evemu-device "$1" >"$work/$2.device" 2>&1 &
  pids+=($!)
  local i
  for ((i = 0; i < 100; i++)); do
    device_node=$(grep -o '/dev/input/event[0-9]*' "$work/$2.device" || true)
    [ -n "$device_node" ] && return 0
    sleep 0.1
  done
  echo "evemu-device made nothing of $1: $(cat "$work/$2.device")"
  return 1
}
# The floor's pad differs only by its name, so that the daemon takes the other.
sed "s|^N: .*|N: $pad_name (floor)|" "$pad_desc" >"$work/floor.desc"
make_device "$pad_desc" pad || poweroff
pad=$device_node
make_device "$work/floor.desc" floor-pad || poweroff
floor_pad=$device_node
make_device "$keyboard_desc" keyboard || poweroff
keyboard=$device_node
for k in 1 2 3 4 5; do make_device "$keyboard_desc" "idle-keyboard-$k" || poweroff; done
udevadm settle

printf '{"enabled": true, "windowMs": 500, "blockScroll": true, "blockCursor": false}\n' \
  >"$work/settings.json"
"$DAEMON" --touchpad "$pad_name" --socket "$work/control" --settings "$work/settings.json" \
  2>"$work/daemon.log" &
daemon_pid=$!
"$forwarder" "$floor_pad" >"$work/forwarder.out" 2>&1 &
floor_pid=$!
copy=""
floor_copy=""
for ((i = 0; i < 100; i++)); do
  copy=$(grep -o 'its clone is /dev/input/event[0-9]*' "$work/daemon.log" | grep -o '/dev/.*' || true)
  floor_copy=$(grep -o '/dev/input/event[0-9]*' "$work/forwarder.out" || true)
  [ -n "$copy" ] && [ -n "$floor_copy" ] && break
  sleep 0.1
done
if [ -z "$copy" ] || [ -z "$floor_copy" ]; then
  say "FAIL setup: no copy from the daemon (${copy:-none}) or the forwarder (${floor_copy:-none})"
  cat "$work/daemon.log" "$work/forwarder.out"
  touch "$out/done"
  poweroff
fi
# udev's work on new devices stalls a measurer for a few ms.
udevadm settle
sleep 5
echo "pad $pad -> daemon $daemon_pid -> $copy; pad $floor_pad -> forwarder $floor_pid -> $floor_copy"

# ---- one run: the probe on one side, that side's CPU read around it

run_time_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
user_system_ticks() { awk '{ print $14, $15 }' "/proc/$1/stat"; }
resident_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }

declare -A cpu_ns run_frames user_ticks system_ticks lost duplicated reordered
measure() { # label side frames [keyboard]
  local label=$1 side=$2 n=$3 pid node dev before after ub sb ua sa line
  if [ "$side" = daemon ]; then pid=$daemon_pid dev=$pad node=$copy; else pid=$floor_pid dev=$floor_pad node=$floor_copy; fi
  before=$(run_time_ns "$pid")
  read -r ub sb < <(user_system_ticks "$pid")
  line=$("$probe" stream "$dev" "$node" "$n" "$out/$label.delays" ${4:+"$4"})
  after=$(run_time_ns "$pid")
  read -r ua sa < <(user_system_ticks "$pid")
  echo "$label: $line"
  local group=${label%-[0-9]}
  cpu_ns[$group]=$((${cpu_ns[$group]:-0} + after - before))
  run_frames[$group]=$((${run_frames[$group]:-0} + n))
  user_ticks[$group]=$((${user_ticks[$group]:-0} + ua - ub))
  system_ticks[$group]=$((${system_ticks[$group]:-0} + sa - sb))
  local gone twice early
  read -r _ _ _ gone _ twice _ early _ <<<"$line"
  lost[$group]=$((${lost[$group]:-0} + gone))
  duplicated[$group]=$((${duplicated[$group]:-0} + twice))
  reordered[$group]=$((${reordered[$group]:-0} + early))
}
# p50 p99 p99.9 max in us of a group's runs, warm-up dropped.
percentiles() { # group
  cat "$out/$1"-[0-9].delays | awk -v w="$warmup" '$1 >= w && $2 != "lost" { print $2 }' | sort -n |
    awk '{ d[NR] = $1 } END {
      if (NR == 0) { print "0 0 0 0"; exit }
      printf "%.1f %.1f %.1f %.1f\n", d[int(NR * 0.5) + 1] / 1000, d[int(NR * 0.99) + 1] / 1000,
        d[int(NR * 0.999) + 1] / 1000, d[NR] / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
within() { awk -v r="$1" -v limit="$2" 'BEGIN { exit !(r <= limit) }'; }

# ---- the runs: floor and daemon in turn, warmed up first

"$probe" stream "$floor_pad" "$floor_copy" 500 "$work/warm.delays" >/dev/null
"$probe" stream "$pad" "$copy" 500 "$work/warm.delays" >/dev/null
rss_before=$(resident_kb "$daemon_pid")
# Three rounds a side: a p99 falls among the frames that a tick of the guest's clock met, few
# enough that one round's phase against the tick moves it by a few per cent.
for round in 1 2 3; do
  measure "floor-$round" floor "$frames"
  measure "daemon-$round" daemon "$frames"
done
for round in 1 2; do
  measure "floor-typing-$round" floor "$frames" "$keyboard"
  measure "daemon-typing-$round" daemon "$frames" "$keyboard"
done

read -r f50 f99 f999 fmax < <(percentiles floor)
read -r d50 d99 d999 dmax < <(percentiles daemon)
read -r ft50 ft99 ft999 ftmax < <(percentiles floor-typing)
read -r dt50 dt99 dt999 dtmax < <(percentiles daemon-typing)
# ms of run time per 1000 frames.
per_k() { awk -v c="${cpu_ns[$1]}" -v n="${run_frames[$1]}" 'BEGIN { printf "%.2f", c / n / 1000 }'; }
user_share() {
  awk -v u="${user_ticks[$1]}" -v s="${system_ticks[$1]}" 'BEGIN { printf "%d%%", (u + s > 0 ? 100 * u / (u + s) : 0) }'
}
say "added latency, us of guest time (p50 / p99 / p99.9 / max), $frames frames a run, three runs a side (two while typing), $warmup dropped from each:"
say "  floor           $f50 / $f99 / $f999 / $fmax"
say "  daemon          $d50 / $d99 / $d999 / $dmax"
say "  ratio           $(ratio "$d50" "$f50") / $(ratio "$d99" "$f99") / $(ratio "$d999" "$f999") / $(ratio "$dmax" "$fmax")"
say "  floor, typing   $ft50 / $ft99 / $ft999 / $ftmax"
say "  daemon, typing  $dt50 / $dt99 / $dt999 / $dtmax   (p99 $(ratio "$dt99" "$f99")x the floor's, $(ratio "$dt99" "$ft99")x the floor's while typing)"
fc=$(per_k floor)
dc=$(per_k daemon)
say "CPU, ms of guest time per 1000 frames (user share):"
say "  floor $fc ($(user_share floor)), daemon $dc ($(user_share daemon)): ratio $(ratio "$dc" "$fc")"
say "  while typing: floor $(per_k floor-typing) ($(user_share floor-typing)), daemon $(per_k daemon-typing) ($(user_share daemon-typing))"
say "frames lost / duplicated / reordered: floor ${lost[floor]} / ${duplicated[floor]} / ${reordered[floor]}, daemon ${lost[daemon]} / ${duplicated[daemon]} / ${reordered[daemon]}, daemon while typing ${lost[daemon-typing]} / ${duplicated[daemon-typing]} / ${reordered[daemon-typing]}"

p99_ratio=$(ratio "$d99" "$f99")
p999_ratio=$(ratio "$d999" "$f999")
typing_ratio=$(ratio "$dt99" "$f99")
cpu_ratio=$(ratio "$dc" "$fc")
within "$p99_ratio" "$MAX_P99"
verdict $? "latency-p99: the daemon's p99 is ${p99_ratio}x the floor's (at most $MAX_P99)"
within "$cpu_ratio" "$MAX_CPU"
verdict $? "latency-cpu: the daemon's CPU per frame is ${cpu_ratio}x the floor's (at most $MAX_CPU)"
within "$p999_ratio" 1.50
verdict $? "latency-p99.9: the daemon's p99.9 is ${p999_ratio}x the floor's (at most 1.50)"
within "$typing_ratio" "$MAX_TYPING"
verdict $? "latency-typing: while keys are typed the daemon's p99 is ${typing_ratio}x the floor's untyped (at most $MAX_TYPING)"
[ $((lost[daemon] + duplicated[daemon] + reordered[daemon] + lost[daemon-typing] + duplicated[daemon-typing] + reordered[daemon-typing])) -eq 0 ]
verdict $? "latency-frames: none lost, duplicated or reordered by the daemon, typing or not"

# ---- stalls, then the long run for memory

"$probe" stalls "$pad" "$copy" "$keyboard" "$daemon_pid" >"$work/stalls.txt"
stalls_status=$?
sed 's/^/  /' "$work/stalls.txt" | tee -a "$out/summary"
verdict "$stalls_status" "latency-stalls: four 2 s SIGSTOPs while frames flow, each recovered"

"$probe" stream "$pad" "$copy" "$long_frames" "$work/long.delays" >/dev/null
rss_after=$(resident_kb "$daemon_pid")
[ "$rss_after" -le 6144 ] && [ $((rss_after - rss_before)) -le 64 ]
verdict $? "latency-memory: resident ${rss_before} kB after the warm-up, ${rss_after} kB after $long_frames more frames and the stalls (flat, under 6 MB)"

# ---- system calls per frame, counted last: strace slows what it watches

for side in floor daemon; do
  if [ "$side" = daemon ]; then pid=$daemon_pid dev=$pad node=$copy; else pid=$floor_pid dev=$floor_pad node=$floor_copy; fi
  strace -c -p "$pid" -o "$work/strace-$side.txt" &
  strace_pid=$!
  sleep 1
  "$probe" stream "$dev" "$node" 1000 "$work/strace.delays" >/dev/null
  kill -INT "$strace_pid"
  wait "$strace_pid"
  calls=$(awk '$NF == "total" { print $4 }' "$work/strace-$side.txt")
  per_frame=$(awk -v c="${calls:-0}" 'BEGIN { printf "%.2f", c / 1000 }')
  say "system calls per frame, $side: $per_frame ($(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { printf "%s%s=%s", s, $NF, $4; s = "," }' "$work/strace-$side.txt"))"
done
# The 1000 frames and the lift: 3 a frame is 3003 calls.
within "$per_frame" 3.00
verdict $? "latency-calls: the daemon makes $per_frame system calls a frame (at most 3)"

cp "$work/daemon.log" "$out/daemon.log"
touch "$out/done"
poweroff
