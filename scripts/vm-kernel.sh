# shellcheck shell=bash
# Sourced by the real-kernel scripts: Debian's own kernel, taken from its package without
# installing it, with its modules and the ELF vmlinux that QEMU boots directly (PVH), kept in
# a cache between runs. Sets `release` and `kernel` (the cache folder of that release, its
# modules under root/lib/modules). Usage: vm_kernel CACHE, with scripts/apt-wait.sh sourced.
# Then vm_initramfs builds a guest's initramfs from busybox, modules and an init script.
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

# An initramfs of busybox with APPLETS, the MODULES with what they depend on (listed in load
# order in /modules.list for the init script to insmod), and INIT as /init; named by what goes
# in, so a changed init script makes a new one; the caller's `phase` tells when it is made.
# Sets `initramfs`. Usage, after vm_kernel: vm_initramfs NAME INIT "APPLETS..." MODULES...
vm_initramfs() {
  local name=$1 init=$2 applets=$3 stamp tree applet module path file
  shift 3
  stamp=$(cat "$init" /bin/busybox | sha256sum | head -c 12)
  initramfs=$kernel/$name-$stamp.cpio.gz
  [ -f "$initramfs" ] && return 0
  phase "initramfs"
  tree=$kernel/$name
  rm -rf "$tree" "$kernel/$name"-*.cpio.gz
  mkdir -p "$tree"/{bin,modules,proc,sys,dev}
  cp /bin/busybox "$tree/bin/busybox"
  for applet in $applets; do ln -s busybox "$tree/bin/$applet"; done
  for module in "$@"; do
    # The path whole, spaces and all.
    modprobe -d "$kernel/root" -S "$release" --show-depends "$module" |
      awk '$1 == "insmod" { sub(/^insmod /, ""); sub(/ +$/, ""); print }'
  done | awk '!seen[$0]++' | while read -r path; do
    file=$(basename "$path")
    case "$file" in
      *.ko.xz) xz -dc "$path" >"$tree/modules/${file%.xz}"; file=${file%.xz} ;;
      *) cp "$path" "$tree/modules/$file" ;;
    esac
    echo "$file" >>"$tree/modules.list"
  done
  cp "$init" "$tree/init"
  chmod 0755 "$tree/init"
  (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) >"$initramfs.part"
  mv "$initramfs.part" "$initramfs"
}
