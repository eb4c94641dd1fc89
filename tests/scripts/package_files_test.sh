#!/usr/bin/env bash
# scripts/package-files.sh as the package scripts feed it: a package's files in its family's
# folders pass, compressed manual pages and "./" paths included; a file missing, one too many,
# one in another family's folder or another package's file fails and names it; a folder the
# caller forgot to give stops the comparison instead of passing it.
#
# usage: tests/scripts/package_files_test.sh
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
compare="$here/../../scripts/package-files.sh"
arch_dirs=(sbindir=/usr/bin unitdir=/usr/lib/systemd/system udevrulesdir=/usr/lib/udev/rules.d
           sysusersdir=/usr/lib/sysusers.d modulesloaddir=/usr/lib/modules-load.d
           zshcompletionsdir=/usr/share/zsh/site-functions)
daemon_files="./usr/bin/touchmuted
./usr/bin/touchmutectl
./usr/lib/systemd/system/touchmute.service
./usr/lib/udev/rules.d/75-touchmute.rules
./usr/lib/sysusers.d/touchmute.conf
./usr/lib/modules-load.d/touchmute.conf
./usr/share/man/man8/touchmuted.8.gz
./usr/share/man/man1/touchmutectl.1.zst
./usr/share/bash-completion/completions/touchmutectl
./usr/share/zsh/site-functions/_touchmutectl
./usr/share/fish/vendor_completions.d/touchmutectl.fish"

failures=0
# check NAME WANTED-STATUS WANTED-WORDS PACKAGE FILES [DIR=...]: FILES on stdin, compared.
check() {
  local name=$1 wanted=$2 words=$3 package=$4 files=$5 status=0 said
  shift 5
  said=$(printf '%s\n' "$files" | bash "$compare" "$package" "$@" 2>&1) || status=$?
  if [ "$status" -ne "$wanted" ] || [[ "$said" != *"$words"* ]]; then
    echo "$name: exit status $status (wanted $wanted), said '$said' (wanted '$words')"
    failures=$((failures + 1))
  fi
}

check "the daemon's files" 0 "touchmute: 11 files" touchmute "$daemon_files" "${arch_dirs[@]}"
check "a file missing" 1 "< /usr/bin/touchmutectl" touchmute \
  "$(grep -v touchmutectl$ <<<"$daemon_files")" "${arch_dirs[@]}"
check "a file too many" 1 "> /usr/bin/touchmute-replay" touchmute \
  "$daemon_files"$'\n'/usr/bin/touchmute-replay "${arch_dirs[@]}"
check "Debian's unit folder where Arch's is wanted" 1 "> /lib/systemd/system/touchmute.service" \
  touchmute "${daemon_files/.\/usr\/lib\/systemd/.\/lib\/systemd}" "${arch_dirs[@]}"
check "the daemon's files as the indicator's" 1 "< /usr/bin/touchmute-indicator" \
  touchmute-indicator "$daemon_files" "${arch_dirs[@]}"
check "a folder not given" 2 "no folder given for @unitdir@" touchmute "$daemon_files" \
  sbindir=/usr/bin udevrulesdir=/usr/lib/udev/rules.d sysusersdir=/usr/lib/sysusers.d \
  modulesloaddir=/usr/lib/modules-load.d zshcompletionsdir=/usr/share/zsh/site-functions

if ((failures)); then
  echo "package_files_test: $failures case(s) failed"
  exit 1
fi
echo "package_files_test: all cases passed"
