#!/usr/bin/env bash
# The daemon's added latency and CPU against a bare forwarder's, on a real kernel. Boots
# Debian's own kernel under QEMU on the instruction clock (`-icount shift=3,sleep=on`: every
# guest clock counts executed instructions, 8 ns each, so the host's load does not show), with
# busybox as init and no systemd; tests/vm/latency/guest.sh is the case. It prints the figures
# every run, and fails when the daemon's p99 delay or its CPU per frame is over 1.1x the floor's
# in the same boot, when it loses, duplicates or reorders a frame, when a stall is not recovered,
# or when its resident memory grows or passes 6 MB. Run as root, after a build of the default
# preset (scripts/test.sh); the programs it needs are built if they are not.
#
#   VM_LATENCY_CACHE    the kernel and initramfs kept between runs (default: build/vm-cache)
#   VM_LATENCY_FRAMES   frames a measured run (default 3000)
#   VM_LATENCY_DAEMON   the touchmuted to measure (default: the default preset's), e.g. another
#                       build's, to compare two against the same floor
#   VM_LATENCY_MAX_P99, VM_LATENCY_MAX_CPU  the daemon's p99 and CPU per frame against the
#                       floor's, at most (default 1.10 each)
#   VM_LATENCY_MAX_TYPING  its p99 while keys are typed against the floor's untyped (default 1.30)
#
# What the guest runs and reads of this checkout (the daemon, the forwarder, the probe, a
# recording, the udev rule) goes in through the share: the guest's own tmpfs on /tmp hides the
# host's, so the checkout may live anywhere. A second run in the same checkout, or on the same
# cache, waits for the first (scripts/lock.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/apt-wait.sh
source scripts/apt-wait.sh
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
root_dir=$PWD
started=$SECONDS
phase() { echo "== $* ($((SECONDS - started)) s)"; }

cache=$(realpath -m "${VM_LATENCY_CACHE:-build/vm-cache}")
build=$root_dir/build/default
run=$root_dir/build/vm-latency
[ "$(id -u)" -eq 0 ] || { echo "vm-latency: run as root (apt, QEMU's 9p share of /)" >&2; exit 2; }
hold_lock "$run"
hold_lock "$cache"
hold_lock "$build"

phase "packages"
packages=(qemu-system-x86 busybox-static evemu-tools udev kmod cpio strace xz-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt_update
  apt_install --no-install-recommends "${missing[@]}"
fi

phase "build"
[ -f "$build/build.ninja" ] || cmake --preset default
cmake --build "$build" --target touchmuted bare-forwarder latency-probe

phase "kernel"
# shellcheck source=scripts/vm-kernel.sh
. scripts/vm-kernel.sh
vm_kernel "$cache"

vm_initramfs latency-initramfs tests/vm/latency/init.sh "sh mount insmod mkdir sleep switch_root" \
  virtio_pci 9pnet_virtio 9p evdev uinput

phase "guest"
share=$run/share
rm -rf "$run"
mkdir -p "$share/results"
cp tests/vm/latency/guest.sh "$share/guest.sh"
files=$share/files
mkdir -p "$files/bin" "$files/recordings/touchpads" "$files/recordings/keyboards"
cp "$build/tests/vm/latency/latency-probe" "$build/tests/vm/latency/bare-forwarder" "$files/bin/"
cp "$(realpath "${VM_LATENCY_DAEMON:-$build/platform/linux/daemon/touchmuted}")" \
  "$files/bin/touchmuted"
cp "tests/recordings/touchpads/SynPS2 Synaptics TouchPad.desc" "$files/recordings/touchpads/"
cp "tests/recordings/keyboards/Lenovo ThinkPad Compact USB Keyboard with TrackPoint.keyboard.events" \
  "$files/recordings/keyboards/"
cp platform/linux/package/75-touchmute.rules "$files/"
{
  printf 'FRAMES=%q\nMAX_P99=%q\nMAX_CPU=%q\nMAX_TYPING=%q\n' "${VM_LATENCY_FRAMES:-3000}" \
    "${VM_LATENCY_MAX_P99:-1.10}" "${VM_LATENCY_MAX_CPU:-1.10}" "${VM_LATENCY_MAX_TYPING:-1.30}"
} >"$share/env"
qemu_status=0
timeout --kill-after=10 480 qemu-system-x86_64 \
  -accel tcg,tb-size=64 -icount shift=3,sleep=on -smp 1 -m 512 \
  -nodefaults -vga none -display none -no-reboot \
  -kernel "$kernel/vmlinux" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1 loglevel=4" \
  -serial "file:$run/console.log" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$share,mount_tag=share,security_model=none" || qemu_status=$?
phase "results"

results=$share/results
failed=0
[ -f "$results/summary" ] && cat "$results/summary"
grep -q '^FAIL' "$results/summary" 2>/dev/null && failed=1
if [ ! -f "$results/done" ]; then
  echo "FAIL guest: the case did not finish (QEMU exit status $qemu_status)"
  failed=1
fi
if ((failed)); then
  echo "---- the guest's log"
  cat "$results/guest.log" 2>/dev/null || true
  echo "---- the daemon's log"
  cat "$results/daemon.log" 2>/dev/null || true
  echo "---- the guest's console"
  tail -n 50 "$run/console.log" 2>/dev/null || true
fi
echo "vm-latency took $((SECONDS - started)) s; results in ${run#"$root_dir"/}"
((failed == 0))
