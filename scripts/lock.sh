# shellcheck shell=bash
# Sourced by the scripts that write a folder another run in the same checkout may be using (a
# preset's build folder, the real-kernel check's share and cache): two runs at once take turns
# instead of deleting or rebuilding each other's files halfway.
#
#   hold_lock PATH [SECONDS]
# takes the lock PATH.lock (beside PATH, so that removing PATH leaves the lock in place) and
# holds it until the calling shell exits. While another run holds it, it says so and waits up to
# SECONDS (default TOUCHMUTE_LOCK_TIMEOUT, else 3600), then gives up with the holder's name and
# exits. A script started by the holder finds the lock already held and goes on.

hold_lock() {
  local lock limit fd holder started=$SECONDS
  lock=$(realpath -m -- "$1.lock")
  limit=${2:-${TOUCHMUTE_LOCK_TIMEOUT:-3600}}
  case $'\n'"${TOUCHMUTE_HELD_LOCKS:-}"$'\n' in
    *$'\n'"$lock"$'\n'*) return 0 ;;
  esac
  mkdir -p -- "$(dirname -- "$lock")"
  exec {fd}>>"$lock"
  if ! flock -n "$fd"; then
    holder=$(cat -- "$lock" 2>/dev/null || true)
    echo "$(basename "$0"): waiting up to $limit s for ${holder:-another run}, which holds $lock" >&2
    if ! flock -w "$limit" "$fd"; then
      holder=$(cat -- "$lock" 2>/dev/null || true)
      echo "$(basename "$0"): gave up after $limit s: $lock is still held by ${holder:-another run}" >&2
      exit 1
    fi
    echo "$(basename "$0"): $lock is free after $((SECONDS - started)) s; going on" >&2
  fi
  echo "$(basename "$0") (process $$, since $(date -u +%H:%M:%S) UTC)" >"$lock"
  export TOUCHMUTE_HELD_LOCKS="${TOUCHMUTE_HELD_LOCKS:-}"$'\n'"$lock"
}
