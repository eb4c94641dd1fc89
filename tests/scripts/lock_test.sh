#!/usr/bin/env bash
# scripts/lock.sh as two runs in one checkout meet it: the second says who holds the lock and
# gives up at its timeout, the lock outlives the removal of the folder it guards, a script the
# holder starts goes on without waiting for its own parent, and a waiting run goes on once the
# holder lets go. A timeout of 0 gives up at once, so nothing here waits on the clock.
#
# usage: tests/scripts/lock_test.sh
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
helper="$here/../../scripts/lock.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/lock test.XXXXXX")"  # a space, as a checkout's path may hold
trap 'rm -rf "$work"' EXIT

failures=0
count=0
expect() { # what status wanted-status said words
  count=$((count + 1))
  if [ "$2" -ne "$3" ] || [[ "$4" != *"$5"* ]]; then
    echo "$1: exit status $2 (wanted $3), said '$4' (wanted '$5')"
    failures=$((failures + 1))
  fi
}
# take NAME SECONDS [COMMAND]: a run of its own that takes the lock on NAME, then runs COMMAND.
take() {
  bash -c 'source "$1" && hold_lock "$2" "$3" && eval "${4:-echo took it}"' take "$helper" "$@"
}

status=0
said=$(take "$work/build/default" 0 2>&1) || status=$?
expect "a free lock" "$status" 0 "$said" "took it"
holder=$(cat "$work/build/default.lock")
expect "the lock file names its holder" 0 0 "$holder" "take (process"

# Another run holds the lock (this shell, by hand, as a second process would).
exec 9>>"$work/build/default.lock"
flock -n 9
echo "test.sh (process 123, since 10:00:00 UTC)" >"$work/build/default.lock"
status=0
said=$(take "$work/build/default" 0 9>&- 2>&1) || status=$?
expect "a held lock" "$status" 1 "$said" \
  "gave up after 0 s: $work/build/default.lock is still held by test.sh (process 123"
expect "a held lock's holder named while waiting" "$status" 1 "$said" \
  "waiting up to 0 s for test.sh (process 123, since 10:00:00 UTC), which holds $work/build/default.lock"
exec 9>&-

# The scripts remove and remake the folder they guard: the lock must not go with it.
status=0
# shellcheck disable=SC2016 # the command's $1 and $2 are take's
said=$(take "$work/build/deb" 0 'rm -rf "$2" && bash -c "source \"\$1\" && hold_lock \"\$2\" 0" \
  again "$1" "$2" 9>&- && echo "the holder took its own lock again"' 2>&1) || status=$?
expect "a child of the holder" "$status" 0 "$said" "the holder took its own lock again"
status=0
# shellcheck disable=SC2016 # the command's $1 and $2 are take's
said=$(take "$work/build/deb" 0 'rm -rf "$2"; env -u TOUCHMUTE_HELD_LOCKS bash -c \
  "source \"\$1\" && hold_lock \"\$2\" 0" other "$1" "$2" || echo "another run was kept out"' 2>&1) ||
  status=$?
expect "a folder removed under its lock" "$status" 0 "$said" "another run was kept out"

# A run that waits goes on as soon as the holder lets go. Its first words, read from a pipe,
# say it is waiting; only then is the lock let go.
mkfifo "$work/said"
exec 9>>"$work/build/vm-check.lock"
flock -n 9
take "$work/build/vm-check" 60 'echo took it >&2' 9>&- 2>"$work/said" &
waiter=$!
exec 8<"$work/said"
read -r first <&8
exec 9>&-
status=0
wait "$waiter" || status=$?
rest=$(cat <&8)
exec 8<&-
expect "a waiting run, first" 0 0 "$first" "waiting up to 60 s for another run"
expect "a waiting run, once let go" "$status" 0 "$rest" "took it"

if ((failures)); then
  echo "lock: $failures of $count checks wrong"
  exit 1
fi
echo "lock: all $count checks right"
