#!/usr/bin/env bash
# The daemon's costs: the time per touchpad frame through its whole path against one stat()
# of a missing path, its resident memory over an hour of replayed input, and its CPU at rest.
#
#   bench/daemon/run.sh                 build the optimised preset and measure
#   REPETITIONS=9 bench/daemon/run.sh   more repetitions of each timing
set -euo pipefail
cd "$(dirname "$0")/../.."
repetitions=${REPETITIONS:-5}
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
hold_lock build/release
cmake --preset release >/dev/null
cmake --build --preset release --target touchmute_daemon_bench touchmute_daemon_memory touchmuted
bin=build/release/bench/daemon

echo "== time per frame ($repetitions repetitions, median)"
"$bin/touchmute_daemon_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_filter='.*' 2>/dev/null |
  grep -E 'median|Benchmark|----'

echo "== resident memory over an hour of input"
"$bin/touchmute_daemon_memory"

echo "== at rest"
bench/daemon/idle.sh build/release/platform/linux/daemon/touchmuted 10
