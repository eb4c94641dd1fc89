#!/usr/bin/env bash
# Judges one self-test report line, as scripts/macos-smoke.sh reads it on a Mac; kept apart so
# that the judgement runs (and is tested) anywhere.
#
#   trusted=true   the event tap saw the test: the F13 key-down opened the typing window and
#                  froze the cursor, so the posted move was dropped and counted. Wanted: held of
#                  at least 1 (above HELD when --held-before HELD is given) and after = start.
#   trusted=false  nothing filters: wanted held=0 and after = start moved 150 points right,
#                  stopped at the screen's right edge (--screen-right X, the largest x of the
#                  screens; when unknown, any shorter move to the right counts as stopped there).
#                  This passes with a warning: the guard was not exercised.
#
# With --held-before HELD (an earlier run's held), held must not have gone down.
#
# usage: scripts/smoke-verdict.sh [--held-before N] [--screen-right X] 'REPORT LINE'
# Prints one line: "pass: ...", "warning: ..." (both exit 0) or "FAIL: ..." (exit 1).
# Exit status 2: wrong usage.
set -euo pipefail

usage() {
  echo "usage: scripts/smoke-verdict.sh [--held-before N] [--screen-right X] 'REPORT LINE'" >&2
  exit 2
}

held_before=""
screen_right=""
while (($#)); do
  case "$1" in
    --held-before)
      if (($# < 2)) || ! [[ "$2" =~ ^[0-9]+$ ]]; then usage; fi
      held_before="$2"
      shift 2
      ;;
    --screen-right)
      if (($# < 2)) || ! [[ "$2" =~ ^-?[0-9]+(\.[0-9]+)?$ ]]; then usage; fi
      screen_right="$2"
      shift 2
      ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($# == 1)) || usage
line="$1"

fail() {
  echo "FAIL: $* (report: $line)"
  exit 1
}

number='(-?[0-9]+\.[0-9]+)'
well_formed="^start=\\($number, $number\\) after=\\($number, $number\\) held=([0-9]+) trusted=(true|false)$"
[[ "$line" =~ $well_formed ]] || fail "malformed self-test report"
start_x="${BASH_REMATCH[1]}"
start_y="${BASH_REMATCH[2]}"
after_x="${BASH_REMATCH[3]}"
after_y="${BASH_REMATCH[4]}"
held="${BASH_REMATCH[5]}"
trusted="${BASH_REMATCH[6]}"
start="($start_x, $start_y)"
after="($after_x, $after_y)"

# Compares decimal numbers as doubles: is_true 'EXPRESSION' with awk's arithmetic.
is_true() {
  awk "BEGIN { exit !($1) }"
}

if [ -n "$held_before" ] && ((10#$held < 10#$held_before)); then
  fail "held went down from $held_before to $held"
fi

if [ "$trusted" = true ]; then
  problems=()
  [ "$after" = "$start" ] ||
    problems+=("the cursor followed the posted move from $start to $after")
  if ((10#$held == 0)); then
    problems+=("no move was held (held=0)")
  elif [ -n "$held_before" ] && ((10#$held == 10#$held_before)); then
    problems+=("this run held no move (held stayed $held)")
  fi
  if ((${#problems[@]})); then
    joined="$(printf '%s; ' "${problems[@]}")"
    fail "trusted, yet the guard did not hold the self-test's move: ${joined%; }"
  fi
  echo "pass: the guard held the self-test's move: start=$start after=$after held=$held"
  exit 0
fi

((10#$held == 0)) || fail "not trusted, so nothing filters, yet held=$held"
is_true "$after_y == $start_y" ||
  fail "the cursor left its line: start=$start after=$after (only x should change)"
target_x="$(awk "BEGIN { printf \"%.17g\", $start_x + 150 }")"
if is_true "$after_x == $target_x"; then
  how="moved 150 points right as posted"
elif is_true "$after_x < $target_x && $after_x >= $start_x" &&
  if [ -n "$screen_right" ]; then
    is_true "$after_x >= $screen_right - 1 && $after_x <= $screen_right"
  else
    is_true "$after_x > $start_x"
  fi; then
  how="moved right and stopped at the screen's edge"
  [ -n "$screen_right" ] || how="$how (taken as the edge: the screen's width is unknown)"
elif is_true "$after_x == $start_x"; then
  fail "the posted move did not move the cursor: start=$start after=$after" \
    "(does this system refuse events posted by a process without the Accessibility permission?)"
else
  where="${screen_right:+, screen right edge $screen_right}"
  fail "the cursor did not follow the posted move: start=$start after=$after," \
    "wanted x=$target_x$where"
fi
echo "warning: the guard was not exercised: no Accessibility permission (trusted=false);" \
  "the cursor $how: start=$start after=$after"
