# shellcheck shell=bash
# Sourced by the real-kernel scripts: Debian's own kernel, taken from its package without
# installing it, with its modules and the ELF vmlinux that QEMU boots directly (PVH), kept in
# a cache between runs. Sets `release` and `kernel` (the cache folder of that release, its
# modules under root/lib/modules). Usage: vm_kernel CACHE, with scripts/apt-wait.sh sourced.
vm_kernel() {
  local cache=$1 kernel_package bzimage offset
  kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  if [ -z "$kernel_package" ]; then
    apt_update
    kernel_package=$(apt-cache depends linux-image-amd64 |
      awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  fi
  release=${kernel_package#linux-image-}
  kernel=$cache/$release
  [ -f "$kernel/vmlinux" ] && return 0
  rm -rf "$kernel"
  mkdir -p "$kernel/download"
  (cd "$kernel/download" && apt-get -o APT::Sandbox::User=root download "$kernel_package")
  dpkg-deb -x "$kernel"/download/*.deb "$kernel/root"
  depmod -b "$kernel/root" "$release"
  # The bzImage's XZ stream holds the ELF vmlinux. Some offsets of the magic are false: try each.
  bzimage=$kernel/root/boot/vmlinuz-$release
  is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; }
  LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$bzimage" | cut -d: -f1 | while read -r offset; do
    tail -c +"$((offset + 1))" "$bzimage" | xz -dc >"$kernel/vmlinux.part" 2>/dev/null || true
    is_elf "$kernel/vmlinux.part" && break
  done || true
  is_elf "$kernel/vmlinux.part" || { echo "no ELF kernel inside $bzimage" >&2; return 1; }
  mv "$kernel/vmlinux.part" "$kernel/vmlinux"
  rm -rf "$kernel/download" "$kernel/root/boot" "$kernel/root/usr"
}
