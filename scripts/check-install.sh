#!/usr/bin/env bash
# A source install as packagers make it: a Release build configured with the prefix /usr,
# installed with DESTDIR, must hold every file of packaging/files.txt, with the autostart entry
# in /etc/xdg/autostart, and systemd must accept the installed unit, whose ExecStart= is the
# installed daemon. Then the same build configured for /usr/local is installed with other
# prefixes given to `cmake --install --prefix`: each reaches the unit's ExecStart= and the
# autostart entry (sysconfdir's special cases included), and /usr gives the same tree as above.
#
# usage: scripts/check-install.sh   (builds in build/check-install)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
out=$PWD/build/check-install
build=$out/build
hold_lock "$out"

configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOUCHMUTE_TESTS=OFF \
    -DTOUCHMUTE_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$1" >/dev/null
}
cache() { sed -n "s|^$1:[A-Z]*=||p" "$build/CMakeCache.txt"; }
# A folder GNUInstallDirs-style: relative ones lie under the prefix /usr.
under_usr() { case $1 in /*) echo "$1" ;; *) echo "/usr/$1" ;; esac; }

echo "== configured for /usr, installed with DESTDIR"
configure /usr
cmake --build "$build" --target touchmuted touchmutectl touchmute-indicator
rm -rf "$out/root" "$out/root-at-install"
DESTDIR="$out/root" cmake --install "$build" >/dev/null
(cd "$out/root" && find . ! -type d) |
  scripts/package-files.sh all sbindir=/usr/sbin \
    unitdir="$(cache TOUCHMUTE_SYSTEMD_UNIT_DIR)" udevrulesdir="$(cache TOUCHMUTE_UDEV_RULES_DIR)" \
    sysusersdir="$(cache TOUCHMUTE_SYSUSERS_DIR)" modulesloaddir="$(cache TOUCHMUTE_MODULES_LOAD_DIR)" \
    zshcompletionsdir="$(under_usr "$(cache TOUCHMUTE_ZSH_COMPLETIONS)")"

echo "== the installed unit"
unit=$out/root$(cache TOUCHMUTE_SYSTEMD_UNIT_DIR)/touchmute.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
if [ "$exec_start" != /usr/sbin/touchmuted ] || [ ! -x "$out/root$exec_start" ]; then
  echo "the unit's ExecStart=$exec_start is not the installed daemon" >&2
  exit 1
fi
exec_reload=$(sed -n 's/^ExecReload=//p' "$unit")
if [ "$exec_reload" != "/usr/bin/touchmutectl reload" ] || [ ! -x "$out/root/usr/bin/touchmutectl" ]; then
  echo "the unit's ExecReload=$exec_reload is not the installed touchmutectl's reload" >&2
  exit 1
fi
scripts/verify-unit.sh "$out/root" "$out"
echo "ExecStart=$exec_start, and the unit verifies"

echo "== configured for /usr/local, the prefix given at install time"
configure /usr/local
unit_dir=$(cache TOUCHMUTE_SYSTEMD_UNIT_DIR)
while read -r prefix daemon autostart; do
  root=$out/root-at-install
  rm -rf "$root"
  DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >/dev/null
  exec_start=$(sed -n 's/^ExecStart=//p' "$root$unit_dir/touchmute.service")
  if [ "$exec_start" != "$daemon" ] || [ ! -x "$root$exec_start" ]; then
    echo "--prefix $prefix: the unit's ExecStart=$exec_start, not $daemon" >&2
    exit 1
  fi
  [ -f "$root$autostart/touchmute-indicator.desktop" ] ||
    { echo "--prefix $prefix: no autostart entry in $autostart" >&2; exit 1; }
  echo "--prefix $prefix: ExecStart=$exec_start, the autostart entry in $autostart"
done <<'PREFIXES'
/usr/local /usr/local/sbin/touchmuted /usr/local/etc/xdg/autostart
/opt/touchmute /opt/touchmute/sbin/touchmuted /etc/opt/touchmute/xdg/autostart
/usr /usr/sbin/touchmuted /etc/xdg/autostart
PREFIXES
diff -r "$out/root" "$root"
echo "--prefix /usr at install time gives the same tree as /usr at configure time"
