#!/usr/bin/env bash
# On a Mac: launches the built TouchMute.app's executable, checks that it keeps running, that
# SIGUSR1 makes it write a well-formed self-test report, and that it exits when stopped.
# Without the Accessibility permission (a CI runner) the report says trusted=false.
#
# usage: scripts/macos-smoke.sh [PATH/TO/TouchMute.app]   (default: the documented build's)
set -euo pipefail
cd "$(dirname "$0")/.."

app="${1:-build/macos/platform/macos/TouchMute.app}"
executable="$app/Contents/MacOS/TouchMute"
report=/tmp/touchmute-selftest.txt
output="$(mktemp "${TMPDIR:-/tmp}/touchmute-smoke.XXXXXX")"
pid=""

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$output" ]; then
    echo "--- what TouchMute printed:" >&2
    tail -40 "$output" >&2
  fi
  exit 1
}
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -f "$output"
}
trap cleanup EXIT

[ -x "$executable" ] || fail "no executable at $executable (build it first, see docs/macos.md)"
rm -f "$report"

# 1. It launches and stays up.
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

# 2. SIGUSR1 runs the self-test, which reports about a tenth of a second after its move.
kill -USR1 "$pid"
for _ in $(seq 1 50); do
  [ -s "$report" ] && break
  sleep 0.1
done
[ -s "$report" ] || fail "no self-test report at $report within 5 s of SIGUSR1" \
  "(the self-test runs on the main thread: is it blocked, by a permission prompt for example?)"
line="$(cat "$report")"
number='-?[0-9]+\.[0-9]+'
point="\\($number, $number\\)"
well_formed="^start=$point after=$point held=[0-9]+ trusted=(true|false)$"
[[ "$line" =~ $well_formed ]] || fail "malformed self-test report: '$line'"
[ "$(wc -l <"$report")" -eq 1 ] || fail "the report is not one line: $(cat "$report")"
echo "self-test report: $line"
kill -0 "$pid" 2>/dev/null || fail "TouchMute exited after the self-test"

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
echo "stopped; macos-smoke passed"
