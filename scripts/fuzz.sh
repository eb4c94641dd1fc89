#!/usr/bin/env bash
# Builds the fuzz target (preset `fuzz`: clang, libFuzzer, ASan, UBSan) and fuzzes the whole
# program on the simulated desktop for SECONDS (default 120), starting from a scratch copy of
# fuzz/corpus/ so the checked-in corpus stays small. A broken invariant, a sanitizer report or a
# hang fails the run: the input that did it is saved under fuzz-findings/, its path is printed
# with the command that replays it, and the exit status is non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-120}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target touchmute_fuzz

findings="fuzz-findings"
mkdir -p "$findings"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/touchmute-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/tmp"
cp fuzz/corpus/* "$scratch/corpus/"
log="$findings/last-run.log"

echo "fuzzing for ${seconds} s from $(find fuzz/corpus -mindepth 1 -maxdepth 1 | wc -l) seed inputs (log: $log)"
status=0
TMPDIR="$scratch/tmp" build/fuzz/fuzz/touchmute_fuzz \
  -max_total_time="$seconds" -max_len=1024 -len_control=0 -timeout=60 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 \
  "$scratch/corpus" >"$log" 2>&1 || status=$?

if [ "$status" -ne 0 ]; then
  echo "fuzzing failed (exit status $status):" >&2
  grep -E "invariant broken|ERROR: |runtime error|SUMMARY" "$log" | head -20 >&2 || true
  if input="$(grep -oE "Test unit written to [^ ]+" "$log" | tail -1 | sed 's/^Test unit written to //')" \
    && [ -n "$input" ]; then
    echo "reproducing input: $input" >&2
    echo "replay it with:    build/fuzz/fuzz/touchmute_fuzz $input" >&2
  fi
  exit 1
fi
grep -E "^Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$log"
echo "fuzzing passed: no invariant broken"
