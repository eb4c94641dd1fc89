#!/usr/bin/env bash
# On a Mac: launches the built TouchMute.app's executable with the debug log on, checks that it
# keeps running, runs the SIGUSR1 self-test twice and judges each report with
# scripts/smoke-verdict.sh, then checks that it exits when stopped.
#
# With the Accessibility permission (a CI runner's own process holds it, and so does a program
# it starts) the self-test's F13 opens the typing window and the posted move must be held: the
# cursor stays put and `held` grows. Without it nothing is filtered; the cursor must then follow
# the move, and the run passes with a warning that the guard was not exercised. The second run
# also checks that `held` did not go down.
#
# It keeps in OUTPUT_DIR the debug log lines of this run (touchmute-debug.log, whose `tap at hid`
# or `tap at session` line tells which tap level macOS allowed), both reports, the verdicts and
# what TouchMute printed. Under GitHub Actions it also writes the verdicts to the job summary.
#
# usage: scripts/macos-smoke.sh [PATH/TO/TouchMute.app [OUTPUT_DIR]]
#        (defaults: the documented build's bundle, and build/macos/smoke)
set -euo pipefail
cd "$(dirname "$0")/.."

app="${1:-build/macos/platform/macos/TouchMute.app}"
out="${2:-build/macos/smoke}"
executable="$app/Contents/MacOS/TouchMute"
report=/tmp/touchmute-selftest.txt
debug_flag=/tmp/touchmute-debug
debug_log=/tmp/touchmute-debug.log
mkdir -p "$out"
output="$out/touchmute-output.txt"
verdicts="$out/verdicts.txt"
: >"$output"
: >"$verdicts"
pid=""
made_flag=""
log_start=""  # the debug log's size at launch, once measured

summary() {
  if [ -n "${GITHUB_STEP_SUMMARY:-}" ]; then printf '%s\n' "$@" >>"$GITHUB_STEP_SUMMARY"; fi
}
# Keeps this run's debug log lines; the log itself belongs to whoever else uses it.
keep_log() {
  if [ -n "$log_start" ] && [ -f "$debug_log" ]; then
    tail -c "+$((log_start + 1))" "$debug_log" >"$out/touchmute-debug.log" || true
  fi
}
fail() {
  echo "FAIL: $*" >&2
  summary "### macOS smoke test failed" "" "$*"
  keep_log
  if [ -s "$out/touchmute-debug.log" ]; then
    echo "--- the debug log of this run (last 40 lines):" >&2
    tail -40 "$out/touchmute-debug.log" >&2
  fi
  if [ -s "$output" ]; then
    echo "--- what TouchMute printed:" >&2
    tail -40 "$output" >&2
  fi
  exit 1
}
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  keep_log
  if [ -n "$made_flag" ]; then rm -f "$debug_flag"; fi
}
trap cleanup EXIT

[ -x "$executable" ] || fail "no executable at $executable (build it first, see docs/macos.md)"
if pgrep -x TouchMute >/dev/null; then
  fail "another TouchMute is running; quit it first (its tap would judge the self-test too)"
fi

# The debug log on: the flag file, made here unless it is there already.
if [ ! -e "$debug_flag" ]; then
  touch "$debug_flag"
  made_flag=yes
fi
log_start=0
if [ -f "$debug_log" ]; then log_start="$(wc -c <"$debug_log" | tr -d ' ')"; fi

# The largest x of the screens: a move posted past it stops at the edge.
screen_right="$(osascript -l JavaScript -e '
  ObjC.import("AppKit");
  var screens = $.NSScreen.screens, right = null;
  for (var i = 0; i < screens.count; ++i) {
    var frame = screens.objectAtIndex(i).frame;
    var edge = frame.origin.x + frame.size.width;
    if (right === null || edge > right) right = edge;
  }
  right === null ? "" : right.toFixed(1);' 2>/dev/null || true)"
edge_option=()
if [[ "$screen_right" =~ ^-?[0-9]+\.[0-9]+$ ]]; then
  edge_option=(--screen-right "$screen_right")
  echo "screens end at x=$screen_right"
else
  echo "the screens' right edge is unknown; a short move right counts as stopped there"
fi

# 1. It launches and stays up.
rm -f "$report"
"$executable" >"$output" 2>&1 &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  status=0
  wait "$pid" || status=$?
  pid=""
  fail "TouchMute exited within 3 s of launch (exit status $status)"
fi
echo "running after 3 s (pid $pid)"

# 2. Two self-tests, each judged; the second also against the first one's held count.
self_test() {
  rm -f "$report"
  kill -USR1 "$pid"
  for _ in $(seq 1 50); do
    [ -s "$report" ] && break
    sleep 0.1
  done
  [ -s "$report" ] || fail "no self-test report at $report within 5 s of SIGUSR1" \
    "(the self-test runs on the main thread: is it blocked, by a permission prompt for example?)"
  # The report is replaced atomically, so what is there is complete.
  [ "$(wc -l <"$report")" -eq 1 ] || fail "the report is not one line: $(cat "$report")"
  cp "$report" "$out/selftest-$1.txt"
  kill -0 "$pid" 2>/dev/null || fail "TouchMute exited after self-test $1"
}

held_of() {
  sed -n 's/.* held=\([0-9]*\) .*/\1/p' <<<"$1"
}

lines=()
for run in 1 2; do
  self_test "$run"
  line="$(cat "$report")"
  lines+=("$line")
  held_option=()
  if ((run > 1)); then held_option=(--held-before "$(held_of "${lines[0]}")"); fi
  verdict_status=0
  # (The ${a[@]+...} form keeps an empty array from tripping set -u in macOS's bash 3.2.)
  verdict="$(scripts/smoke-verdict.sh ${held_option[@]+"${held_option[@]}"} \
    ${edge_option[@]+"${edge_option[@]}"} "$line")" ||
    verdict_status=$?
  echo "self-test $run: $line"
  echo "  $verdict"
  echo "self-test $run: $line -> $verdict" >>"$verdicts"
  ((verdict_status == 0)) || fail "self-test $run: ${verdict#FAIL: }"
  # Let the first test's typing window and freeze end before the second begins.
  sleep 1
done

keep_log
tap_level="$(grep -oE 'tap at (hid|session)' "$out/touchmute-debug.log" 2>/dev/null | tail -1 || true)"
echo "event tap: ${tap_level:-no tap line in the debug log}"

# 3. Stopped, it exits.
kill -TERM "$pid"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "TouchMute still running 5 s after SIGTERM"
fi
wait "$pid" 2>/dev/null || true
pid=""

summary "### macOS smoke test ($(sw_vers -productVersion 2>/dev/null || echo macOS))" "" \
  "- self-test 1: \`${lines[0]}\`" "- self-test 2: \`${lines[1]}\`" \
  "- event tap: ${tap_level:-no tap line in the debug log}"
if [[ "$verdict" == warning:* ]]; then
  summary "" "> [!WARNING]" "> The guard was not exercised: TouchMute had no Accessibility" \
    "> permission (trusted=false), so this run proves only that posting works."
  if [ "${GITHUB_ACTIONS:-}" = true ]; then
    echo "::warning title=Guard not exercised::the self-test ran without the Accessibility permission (trusted=false)"
  fi
fi
echo "stopped; macos-smoke passed (kept in $out)"
