# shellcheck shell=bash
# Sourced by every script that installs packages: apt-get that waits while another package
# manager runs (an unattended upgrade, a second CI run) instead of failing at once. dpkg's lock
# has its own wait (DPkg::Lock::Timeout); `apt-get update` takes the package lists' lock and
# gives up on the first try, so it is tried again until the lock is free.
#
#   apt_update            apt-get update
#   apt_install ARG...    apt-get install -y ARG...
# Both run as root (through sudo when the caller is not) and wait up to
# TOUCHMUTE_APT_LOCK_TIMEOUT seconds (default 600).

apt_get() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
    apt-get -o DPkg::Lock::Timeout="${TOUCHMUTE_APT_LOCK_TIMEOUT:-600}" "$@"
}

apt_install() {
  apt_get install -y "$@"
}

apt_update() {
  local limit=${TOUCHMUTE_APT_LOCK_TIMEOUT:-600} waited=0 step=5 output status
  while :; do
    status=0
    output=$(apt_get update 2>&1) || status=$?
    if ((status == 0)); then
      printf '%s\n' "$output"
      return 0
    fi
    if ! grep -q '^E: Could not get lock' <<<"$output"; then
      printf '%s\n' "$output" >&2
      return "$status"
    fi
    if ((waited >= limit)); then
      echo "$(basename "$0"): gave up after $waited s waiting for the package lists' lock:" >&2
      grep '^E: Could not get lock' <<<"$output" >&2
      return 1
    fi
    if ((waited == 0)); then
      echo "$(basename "$0"): another package manager holds the package lists' lock" \
        "($(grep -o 'held by process .*' <<<"$output" | head -1 || true)); waiting up to $limit s" >&2
    fi
    sleep "$step"
    waited=$((waited + step))
  done
}
