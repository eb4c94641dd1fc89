#!/usr/bin/env bash
# scripts/apt-wait.sh against a stand-in apt-get that answers each call from a list (the lists'
# lock held, done, or another failure) and a stand-in sleep that only adds up the seconds, so the
# waits cost no time: update is tried again while the lock is held and only then, gives up at the
# timeout with the holder named, passes any other failure on at once; install waits for dpkg.
#
# usage: tests/scripts/apt_wait_test.sh
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
helper="$here/../../scripts/apt-wait.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_APT/calls"
answer=$(head -n 1 "$FAKE_APT/answers")
sed -i 1d "$FAKE_APT/answers"
case "$answer" in
  lock)
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100 ;;
  fail) echo "E: Failed to fetch http://deb.example/dists/bookworm/InRelease  Temporary failure resolving" >&2; exit 100 ;;
  *) echo "Reading package lists... Done" ;;
esac
EOF
cat >"$work/bin/sleep" <<'EOF'
#!/usr/bin/env bash
echo $(( $(cat "$FAKE_APT/slept" 2>/dev/null || echo 0) + $1 )) >"$FAKE_APT/slept"
EOF
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*

failures=0
count=0
# answers (one per call) | timeout | status | calls | seconds slept | words said
cases="
ok                 | 600 | 0   | 1 | 0  | Reading package lists
lock lock ok       | 600 | 0   | 3 | 10 | held by process 4242 (apt-get)); waiting up to 600 s
lock lock lock     | 10  | 1   | 3 | 10 | gave up after 10 s waiting for the package lists' lock
fail               | 600 | 100 | 1 | 0  | Temporary failure resolving
lock fail          | 600 | 100 | 2 | 5  | Temporary failure resolving
"
while IFS='|' read -r answers timeout status calls slept words; do
  [ -n "${answers// /}" ] || continue
  count=$((count + 1))
  rm -f "$work/calls" "$work/slept"
  read -r -a list <<<"$answers"
  answers="${list[*]}"
  for field in timeout status calls slept; do read -r "${field?}" <<<"${!field}"; done
  printf '%s\n' "${list[@]}" >"$work/answers"
  got_status=0
  said=$(PATH="$work/bin:$PATH" FAKE_APT="$work" TOUCHMUTE_APT_LOCK_TIMEOUT=$timeout \
    bash -c 'source "$1" && apt_update' _ "$helper" 2>&1) || got_status=$?
  got_calls=$(wc -l <"$work/calls")
  got_slept=$(cat "$work/slept" 2>/dev/null || echo 0)
  words="${words# }"
  problem=""
  [ "$got_status" -eq "$status" ] || problem+=" status $got_status, wanted $status;"
  [ "$got_calls" -eq "$calls" ] || problem+=" $got_calls calls, wanted $calls;"
  [ "$got_slept" -eq "$slept" ] || problem+=" slept $got_slept s, wanted $slept;"
  [[ "$said" == *"$words"* ]] || problem+=" said '$said', without '$words';"
  if [ -n "$problem" ]; then
    echo "apt_update with answers '$answers', timeout $timeout:$problem"
    failures=$((failures + 1))
  fi
done <<<"$cases"

# install leaves the waiting for dpkg's lock to apt itself, for as long as the timeout.
count=$((count + 1))
: >"$work/calls"
echo ok >"$work/answers"
PATH="$work/bin:$PATH" FAKE_APT="$work" TOUCHMUTE_APT_LOCK_TIMEOUT=90 \
  bash -c 'source "$1" && apt_install --no-install-recommends evemu-tools' _ "$helper" >/dev/null
wanted="-o DPkg::Lock::Timeout=90 install -y --no-install-recommends evemu-tools"
if [ "$(cat "$work/calls")" != "$wanted" ]; then
  echo "apt_install called apt-get with '$(cat "$work/calls")', wanted '$wanted'"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "apt-wait: $failures of $count cases wrong"
  exit 1
fi
echo "apt-wait: all $count cases right"
