#!/usr/bin/env bash
# Measures the cost of every decision from one run: builds the optimised preset, times each
# decision against one stat() of a missing path (with heap allocations per operation), counts
# each decision's instructions under callgrind, checks that resident memory stays flat over a
# million events, and prints the table.
#
#   bench/run.sh                  build and measure
#   REPETITIONS=9 bench/run.sh    more repetitions of each timing (the median is shown)
#   TOUCHMUTE_BENCH_BIN=path bench/run.sh   measure that binary, build nothing
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=${REPETITIONS:-5}
iterations=${CALLGRIND_ITERATIONS:-20000}

command -v valgrind >/dev/null || scripts/install-deps.sh valgrind

if [ -n "${TOUCHMUTE_BENCH_BIN:-}" ]; then
  bin=$TOUCHMUTE_BENCH_BIN
else
  # shellcheck source=scripts/lock.sh
  source scripts/lock.sh
  hold_lock build/release
  cmake --preset release
  cmake --build --preset release
  bin=build/release/bench/touchmute_bench
fi
results=$(dirname "$bin")/results
rm -rf "$results"
mkdir -p "$results"

# Repetitions of different benchmarks interleave in random order, so a change in the machine's
# load during the run weighs on every benchmark alike rather than on a few.
echo "== timing ($repetitions repetitions, interleaved, median shown)"
"$bin" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/timing.json" --benchmark_out_format=json

echo "== instructions under callgrind ($iterations operations each)"
echo "$iterations" >"$results/callgrind.iterations"
for name in empty $("$bin" --benchmark_list_tests); do
  printf '%s ' "$name"
  valgrind --tool=callgrind --callgrind-out-file="$results/callgrind.$name.out" \
    --collect-atstart=no --toggle-collect=touchmute_bench_counted_batch \
    "$bin" --count-instructions "$name" "$iterations" 2>"$results/callgrind.$name.log"
done
echo

echo "== resident memory"
"$bin" --resident-memory >"$results/resident.json"
cat "$results/resident.json"

echo
python3 bench/cost_table.py "$results"
