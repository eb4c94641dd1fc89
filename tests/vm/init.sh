#!/bin/sh
# PID 1 of the guest's initramfs (busybox). It loads the modules that the root file system
# needs, lays a tmpfs over the host's root (read-only over 9p) so that dpkg and systemd can
# write, undoes what makes the host a container rather than a machine, mounts the kernel's
# modules and the writable share, adds the unit that runs the checks, and hands over to systemd.
PATH=/bin
export PATH

die() {
  echo "vm-check init: $*"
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
mkdir -p /lower /upper /newroot
mount -t 9p -o "$nine_p,ro,cache=loose" hostroot /lower || die "cannot mount the host's root"
mount -t tmpfs -o mode=0755 upper /upper
mkdir /upper/data /upper/work
mount -t overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work overlay /newroot ||
  die "cannot lay the overlay"

# The container's marker makes systemd ignore the kernel's command line and skip units meant
# for machines; policy-rc.d refuses every service start a package asks for.
rm -f /newroot/.dockerenv /newroot/usr/sbin/policy-rc.d
# The host's enabled units are the host's business; the guest runs the defaults and the check.
rm -rf /newroot/etc/systemd/system/*.wants
tr -d - </proc/sys/kernel/random/uuid >/newroot/etc/machine-id
# Without these, tmpfiles' cleaning of /tmp would reach through the overlay into the host's.
mount -t tmpfs -o mode=1777 tmp /newroot/tmp
mount -t tmpfs -o mode=0755 run /newroot/run

release=$(uname -r)
mkdir -p "/newroot/lib/modules/$release" /newroot/vmcheck
mount -t 9p -o "$nine_p,ro" modules "/newroot/lib/modules/$release" || die "cannot mount the modules"
mount -t 9p -o "$nine_p" share /newroot/vmcheck || die "cannot mount the share"

cat >/newroot/etc/systemd/system/vmcheck.service <<'EOF'
[Unit]
Description=TouchMute's checks on a real kernel
After=multi-user.target

[Service]
Type=oneshot
TimeoutStartSec=infinity
StandardOutput=journal+console
StandardError=journal+console
ExecStart=/usr/bin/timeout --kill-after=10 420 /bin/bash /vmcheck/guest.sh /vmcheck
ExecStopPost=/bin/sh -c 'sync; echo o >/proc/sysrq-trigger'
EOF

mount -o move /dev /newroot/dev
mount -o move /sys /newroot/sys
mount -o move /proc /newroot/proc
exec switch_root /newroot /lib/systemd/systemd
