#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing. With arguments, it
# installs those packages instead (the macOS cross check names its compiler and tools). Another
# package manager at work is waited for (scripts/apt-wait.sh).
set -euo pipefail
# shellcheck source=scripts/apt-wait.sh
source "$(dirname "$0")/apt-wait.sh"

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev nlohmann-json3-dev python3 python3-yaml shellcheck
          pkg-config libyaml-dev libevdev-dev libudev-dev libsystemd-dev
          libglib2.0-dev
          debhelper dpkg-dev fakeroot lintian systemd udev)
(($#)) && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt_update
  apt_install "${missing[@]}"
fi
