#!/usr/bin/env bash
# Builds the Debian source package (3.0 native) and the binary packages of touchmuted and
# touchmutectl, and of the panel indicator, into build/deb/, from a copy of the tracked files
# (dpkg-buildpackage writes beside the source tree, so the copy keeps the checkout's parent
# clean), then checks them: lintian must report no error in any, each must hold the files of
# packaging/files.txt, no udev rule may open a device to the group that users join, and systemd
# must accept the unit as it is installed. With --build-only, it installs nothing and checks
# nothing: the hosted device job brings its own packages.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
[ "${1:-}" = "--build-only" ] && build_only=true
$build_only || scripts/install-deps.sh
# shellcheck source=scripts/lock.sh
source scripts/lock.sh

out=build/deb
hold_lock "$out"
rm -rf "$out"
mkdir -p "$out/src"
git ls-files -z --cached --others --exclude-standard |
  grep -zv '^tests/\|^bench/\|^fuzz/\|^examples/' |
  xargs -0 cp --parents -t "$out/src"
(cd "$out/src" && dpkg-buildpackage -us -uc)
dsc=$(ls "$out"/touchmute_*.dsc)
deb=$(ls "$out"/touchmute_*.deb)
echo "built $dsc and $deb"
dpkg-deb --contents "$deb"
dpkg-deb --contents "$out"/touchmute-indicator_*.deb
$build_only && exit 0

echo "== lintian"
lintian --fail-on error --info "$dsc" "$deb" "$out"/touchmute-indicator_*.deb

echo "== the packages' files"
for package_deb in "$deb" "$out"/touchmute-indicator_*.deb; do
  package=$(dpkg-deb -f "$package_deb" Package)
  # Folders left out, and Debian's own records in /usr/share/doc/<package>.
  dpkg-deb --contents "$package_deb" | awk '$1 !~ /^d/ { print $6 }' |
    grep -v "^\./usr/share/doc/$package/" |
    scripts/package-files.sh "$package" sbindir=/usr/sbin \
      unitdir="$(pkg-config --variable=systemdsystemunitdir systemd)" \
      udevrulesdir="$(pkg-config --variable=udevdir udev)/rules.d" \
      sysusersdir="$(pkg-config --variable=sysusersdir systemd)" \
      modulesloaddir="$(pkg-config --variable=modulesloaddir systemd)" \
      zshcompletionsdir=/usr/share/zsh/vendor-completions
done

root="$out/root"
dpkg-deb -x "$deb" "$root"
echo "== the group touchmute opens the control socket and no device"
if grep -rn --include='*.rules' 'GROUP="touchmute"' "$root"; then
  echo "a udev rule gives a device to the group touchmute, which users join" >&2
  exit 1
fi

echo "== removing the package gives /dev/uinput back to root"
# The postrm run for real, in a mount namespace of its own whose /dev holds a /dev/uinput as the
# package's rule left it (and whose empty /run has no udev or systemd to call).
control="$out/control"
dpkg-deb -e "$deb" "$control"
if unshare --mount true 2>/dev/null; then
  # shellcheck disable=SC2016 # $1 is the inner shell's
  left=$(unshare --mount sh -c 'mount -t tmpfs none /dev && mount -t tmpfs none /run &&
    mknod -m 0660 /dev/uinput c 10 223 && chgrp 1 /dev/uinput &&
    sh "$1" remove >/dev/null && stat -c "%U:%G %a" /dev/uinput' sh "$control/postrm")
  [ "$left" = "root:root 600" ] || { echo "after remove, /dev/uinput is $left" >&2; exit 1; }
  echo "root:root 600"
else
  echo "not checked: this machine allows no mount namespace"
fi

echo "== systemd-analyze verify"
scripts/verify-unit.sh "$root" "$out"

echo "== systemd-analyze security"
# Exposure 2.0 at most (the threshold counts tenths); what is left open, the daemon needs.
systemd-analyze security --offline=yes --threshold=20 "$out/touchmute.service" | grep -v '✓'
