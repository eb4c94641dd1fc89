#!/bin/sh
# PID 1 of the latency case's initramfs (busybox). No systemd and no overlay: it loads the
# modules for 9p and input, takes the host's root read-only with tmpfs on /tmp and /run, mounts
# the writable share on /run/latency and hands over to the case itself (guest.sh), which powers
# the guest off when it is done.
PATH=/bin
export PATH

die() {
  echo "vm-latency init: $*"
  echo o >/proc/sysrq-trigger
  sleep 10
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r module; do
  insmod "/modules/$module" || die "cannot load $module"
done </modules.list

nine_p="trans=virtio,version=9p2000.L,msize=512000"
mkdir -p /newroot
mount -t 9p -o "$nine_p,ro,cache=loose" hostroot /newroot || die "cannot mount the host's root"
mount -t tmpfs -o mode=1777 tmp /newroot/tmp
mount -t tmpfs -o mode=0755 run /newroot/run
mkdir -p /newroot/run/latency
mount -t 9p -o "$nine_p" share /newroot/run/latency || die "cannot mount the share"

mount -o move /dev /newroot/dev
mount -o move /sys /newroot/sys
mount -o move /proc /newroot/proc
exec switch_root /newroot /bin/bash /run/latency/guest.sh /run/latency
