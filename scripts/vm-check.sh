#!/usr/bin/env bash
# The Linux daemon and its package on a real kernel. Boots Debian's own kernel under QEMU (TCG:
# no KVM, no /dev/uinput needed on this machine) with systemd as PID 1 over this machine's root,
# read-only over 9p with a tmpfs on top. In the guest the package is installed as users install
# it, a virtual clickpad and keyboard are made with evemu from the recordings, and every case
# (tests/vm/guest.sh, tests/vm/cases/) is judged by what `libinput debug-events --udev seat0
# --enable-tap` prints, or where libinput cannot tell, by the devices' raw events and state.
# One line per case, `ok` or `FAIL` with what was seen, then `N passed, N failed`; for a failed
# case, libinput's output and the daemon's journal around it, and the guest's console. Exits
# non-zero on any failure. Run as root, after scripts/build-deb.sh.
#
# usage: scripts/vm-check.sh [CASE...]   (names or prefixes, e.g. `typing at-start`; default all)
#   VM_CHECK_DEB    the package to install (default: build/deb/touchmute_*.deb)
#   VM_CHECK_CACHE  the kernel and initramfs kept between runs (default: build/vm-cache)
#   VM_CHECK_TIMEOUT  seconds QEMU may run at most (default 480; the guest's own limit is 420)
#   VM_CHECK_LOCK_TIMEOUT  seconds to wait for another run of this check (default 1200)
#
# The guest reads nothing of this checkout through the host's root, whose /tmp its own tmpfs
# hides: QEMU opens the kernel and the initramfs on the host, and the share and the modules reach
# the guest as 9p exports of their own. So the checkout and the cache may live anywhere.
# A second run in the same checkout, or on the same cache, waits for the first (scripts/lock.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/apt-wait.sh
source scripts/apt-wait.sh
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
root_dir=$PWD
started=$SECONDS
phase() { echo "== $* ($((SECONDS - started)) s)"; }

cache=$(realpath -m "${VM_CHECK_CACHE:-build/vm-cache}")
run=$(realpath -m build/vm-check)
[ "$(id -u)" -eq 0 ] || { echo "vm-check: run as root (apt, QEMU's 9p share of /)" >&2; exit 2; }
hold_lock "$run" "${VM_CHECK_LOCK_TIMEOUT:-1200}"
hold_lock "$cache" "${VM_CHECK_LOCK_TIMEOUT:-1200}"
[ -n "${VM_CHECK_DEB:-}" ] || hold_lock build/deb "${VM_CHECK_LOCK_TIMEOUT:-1200}"

phase "packages"
packages=(qemu-system-x86 busybox-static evemu-tools libinput-tools udev kmod cpio strace xz-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt_update
  apt_install --no-install-recommends "${missing[@]}"
fi

debs=(build/deb/touchmute_*.deb)
deb=${VM_CHECK_DEB:-${debs[0]}}
[ -f "$deb" ] || { echo "vm-check: no package; run scripts/build-deb.sh first" >&2; exit 2; }

phase "kernel"
# shellcheck source=scripts/vm-kernel.sh
. scripts/vm-kernel.sh
vm_kernel "$cache"
modules=$kernel/root/lib/modules/$release

# The initramfs: busybox, the modules for 9p, the overlay and input, and tests/vm/init.sh.
vm_initramfs initramfs tests/vm/init.sh "sh mount insmod mkdir rm tr cat echo sleep uname switch_root" \
  virtio_pci 9pnet_virtio 9p overlay evdev uinput

phase "guest"
# The share carries the package, the cases and the recordings in, and the results out.
share=$run/share
rm -rf "$run"
mkdir -p "$share/recordings" "$share/results"
cp "$deb" "$share/"
cp tests/vm/guest.sh tests/vm/key_leaks.py tests/vm/typed_keys.txt "$share/"
cp -r tests/vm/cases "$share/case-files"
cp tests/recordings/touchpads/* tests/recordings/keyboards/* \
  "$share/recordings/"
printf '%s\n' "$@" >"$share/cases"
# What a desktop machine starts and the check needs none of, least of all logind's seat
# watching and the wait for entropy (virtio-rng feeds the kernel instead).
masks=""
for unit in getty.target packagekit.service systemd-networkd-wait-online.service \
  systemd-logind.service dbus.service dbus.socket systemd-user-sessions.service \
  systemd-binfmt.service proc-sys-fs-binfmt_misc.automount systemd-update-utmp.service \
  systemd-update-utmp-runlevel.service systemd-journal-flush.service systemd-random-seed.service \
  cron.service apt-daily.timer apt-daily-upgrade.timer man-db.timer e2scrub_all.timer; do
  masks+=" systemd.mask=$unit"
done
qemu_status=0
timeout --kill-after=10 "${VM_CHECK_TIMEOUT:-480}" qemu-system-x86_64 \
  -accel tcg,tb-size=64 -smp 1 -m 640 -nodefaults -vga none -display none -no-reboot \
  -device virtio-rng-pci \
  -kernel "$kernel/vmlinux" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1 loglevel=4 $masks systemd.unit=multi-user.target systemd.wants=vmcheck.service" \
  -serial "file:$run/console.log" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$modules,mount_tag=modules,security_model=none,readonly=on" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none" || qemu_status=$?
phase "results"

results=$share/results
passed=0
failed=0
if [ -f "$results/summary" ]; then
  cat "$results/summary"
  passed=$(grep -c '^ok ' "$results/summary" || true)
  failed=$(grep -c '^FAIL ' "$results/summary" || true)
fi
if [ ! -f "$results/done" ]; then
  echo "FAIL guest: the checks did not finish (QEMU exit status $qemu_status)"
  failed=$((failed + 1))
fi
if ((failed)); then
  for details in "$results"/*.details; do
    [ -e "$details" ] || continue
    echo
    echo "---- $(basename "$details" .details): libinput's output and the daemon's journal"
    cat "$details"
  done
  echo
  echo "---- the guest's console"
  cat "$run/console.log" 2>/dev/null || true
  if [ -f "$results/journal.txt" ]; then
    echo
    echo "---- the guest's journal of touchmute.service"
    cat "$results/journal.txt"
  fi
fi
echo "vm-check took $((SECONDS - started)) s; results in ${run#"$root_dir"/}"
echo "$passed passed, $failed failed"
((failed == 0))
