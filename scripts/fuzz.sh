#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`: clang, libFuzzer, ASan, UBSan) and runs both: the whole
# program on the simulated desktop for SECONDS (default 120), then the Linux touchpad filter for
# TOUCHPAD_SECONDS (default 100). Each starts from a scratch copy of its checked-in corpus
# (fuzz/corpus/, fuzz/touchpad/corpus/) so those stay small. A broken invariant, a sanitizer
# report or a hang fails the run: the input that did it is saved under fuzz-findings/, its path
# is printed with the command that replays it, and the exit status is non-zero.
#
# TOUCHPAD_FUZZ_RUNS=N (with TOUCHPAD_FUZZ_SEED, default 1) makes the touchpad run a fixed number
# of inputs from a fixed seed instead, the same run on every machine: CI gates on that one,
# while a run by time explores afresh and may find what the gate never plays.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-120}"
touchpad_seconds="${2:-100}"
for s in "$seconds" "$touchpad_seconds"; do
  if ! [[ "$s" =~ ^[0-9]+$ ]] || [ "$s" -eq 0 ]; then
    echo "usage: scripts/fuzz.sh [SECONDS] [TOUCHPAD_SECONDS]" >&2
    exit 2
  fi
done

# shellcheck source=scripts/lock.sh
source scripts/lock.sh
hold_lock build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target touchmute_fuzz touchmute_touchpad_fuzz

findings="fuzz-findings"
mkdir -p "$findings"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/touchmute-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# fuzz NAME BINARY CORPUS SECONDS MAX_LEN [LIBFUZZER_OPTION...]
# With SEEDS_BY_NAME=1 the seeds go in as a list in name order and the working corpus starts
# empty, so the file system's listing order plays no part.
fuzz() {
  local name="$1" binary="$2" corpus="$3" time="$4" max_len="$5"
  shift 5
  local log="$findings/last-run-$name.log"
  mkdir -p "$scratch/$name/corpus" "$scratch/$name/tmp"
  if [ "${SEEDS_BY_NAME:-0}" = 1 ]; then
    find "$corpus" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort | paste -sd, \
      >"$scratch/$name/seeds"
    set -- "$@" -seed_inputs=@"$scratch/$name/seeds"
  else
    cp "$corpus"/* "$scratch/$name/corpus/"
  fi
  echo "fuzzing $name for at most ${time} s${*:+ ($*)} from $(find "$corpus" -mindepth 1 -maxdepth 1 | wc -l) seed inputs (log: $log)"
  local status=0
  TMPDIR="$scratch/$name/tmp" "$binary" \
    -max_total_time="$time" -max_len="$max_len" -len_control=0 -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name-" -print_final_stats=1 "$@" \
    "$scratch/$name/corpus" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzzing $name failed (exit status $status):" >&2
    grep -E -A12 "invariant broken|ERROR: |runtime error|SUMMARY" "$log" | head -30 >&2 || true
    local input
    if input="$(grep -oE "Test unit written to [^ ]+" "$log" | tail -1 |
      sed 's/^Test unit written to //')" && [ -n "$input" ]; then
      echo "reproducing input: $input" >&2
      echo "replay it with:    $binary $input" >&2
      # A CI machine's findings do not outlive it: the input itself goes into the log.
      echo "the input, base64: $(base64 -w0 "$input")" >&2
    fi
    return 1
  fi
  grep -E "^Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$log"
  echo "fuzzing $name passed: no invariant broken"
}

status=0
fuzz desktop build/fuzz/fuzz/touchmute_fuzz fuzz/corpus "$seconds" 1024 || status=1
touchpad_options=()
seeds_by_name=0
if [ -n "${TOUCHPAD_FUZZ_RUNS:-}" ]; then
  # The time limit only guards against a hang; the runs end it. Without the corpus reloaded on
  # a timer and without mutations drawn from compared values (addresses among them), a seed and
  # a count make the same run on any machine.
  touchpad_seconds=1800
  touchpad_options=(-runs="$TOUCHPAD_FUZZ_RUNS" -seed="${TOUCHPAD_FUZZ_SEED:-1}" -reload=0
    -use_cmp=0)
  seeds_by_name=1
fi
SEEDS_BY_NAME="$seeds_by_name" fuzz touchpad build/fuzz/fuzz/touchpad/touchmute_touchpad_fuzz \
  fuzz/touchpad/corpus "$touchpad_seconds" 1024 "${touchpad_options[@]}" || status=1
exit "$status"
