#!/usr/bin/env bash
# Builds the Debian packages of touchmuted and touchmutectl, and of the panel indicator, into
# build/deb/, from a copy of the tracked files (dpkg-buildpackage writes beside the source tree,
# so the copy keeps the checkout's parent clean), then checks them: lintian must report no error
# on either, and systemd must accept the unit as it is installed. With --build-only, it installs
# nothing and checks nothing: the hosted device job brings its own packages.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
[ "${1:-}" = "--build-only" ] && build_only=true
$build_only || scripts/install-deps.sh

out=build/deb
rm -rf "$out"
mkdir -p "$out/src"
git ls-files -z --cached --others --exclude-standard |
  grep -zv '^tests/\|^bench/\|^fuzz/\|^examples/' |
  xargs -0 cp --parents -t "$out/src"
(cd "$out/src" && dpkg-buildpackage -b -us -uc)
deb=$(ls "$out"/touchmute_*.deb)
echo "built $deb"
dpkg-deb --contents "$deb"
dpkg-deb --contents "$out"/touchmute-indicator_*.deb
$build_only && exit 0

echo "== lintian"
lintian --fail-on error --info "$deb"
indicator_deb=$(ls "$out"/touchmute-indicator_*.deb)
lintian --fail-on error --info "$indicator_deb"

echo "== systemd-analyze verify"
root="$out/root"
dpkg-deb -x "$deb" "$root"
unit=$(find "$root" -name touchmute.service)
# verify looks for ExecStart's program on this machine: point it at the packaged one.
sed "s|^ExecStart=/usr/sbin/touchmuted|ExecStart=$PWD/$root/usr/sbin/touchmuted|" "$unit" \
  > "$out/touchmute.service"
SYSTEMD_LOG_LEVEL=info systemd-analyze verify "$out/touchmute.service"
echo "the unit verifies"
