#!/usr/bin/env bash
# touchmuted at rest uses no CPU: starts the real program (on this machine's devices, with its
# socket and settings in a temporary directory), waits, and prints the CPU time it used and
# the times it woke (context switches) over the wait, with its resident memory.
set -euo pipefail
bin=${1:?usage: idle.sh path/to/touchmuted [seconds]}
seconds=${2:-10}
dir=$(mktemp -d)
"$bin" --socket "$dir/control" --settings "$dir/settings.json" 2>"$dir/log" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() { awk '/voluntary_ctxt_switches/ {s += $2} END {print s}' "/proc/$pid/status"; }
t0=$(ticks)
s0=$(switches)
sleep "$seconds"
t1=$(ticks)
s1=$(switches)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "{\"idleSeconds\": $seconds, \"cpuTicks\": $((t1 - t0)), \"wakeUps\": $((s1 - s0)), \"residentKiB\": $rss}"
