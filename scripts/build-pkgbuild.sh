#!/usr/bin/env bash
# Builds the Arch Linux packages (touchmute, touchmute-indicator) from packaging/arch/PKGBUILD
# and a tarball of the tracked files, into build/arch/, with makepkg. Then checks them: each
# package must hold the files of packaging/files.txt and the daemon's package its .install file,
# packaging/arch/.SRCINFO must be what `makepkg --printsrcinfo` prints, and shellcheck must pass
# on the PKGBUILD with the variables makepkg gives and reads declared.
#
# makepkg refuses root: run as root, it builds as the user nobody. Off Arch, where pacman is
# missing, PACMAN=true and --nodeps let Debian's makepkg build against Debian's libraries: a
# check of the PKGBUILD, not packages to ship. On Arch, the build dependencies come from pacman
# (as root, before makepkg runs as nobody), and --install installs the built packages too.
#
# usage: scripts/build-pkgbuild.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
install=false
[ "${1:-}" = "--install" ] && install=true
recipe=packaging/arch
# On Debian, its own makepkg, and bsdtar for it.
if command -v apt-get >/dev/null; then
  scripts/install-deps.sh makepkg libarchive-tools
fi

pkgver=$(sed -n 's/^pkgver=//p' "$recipe/PKGBUILD")
project_version=$(sed -n 's/^project(TouchMute VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
[ "$pkgver" = "$project_version" ] ||
  { echo "the PKGBUILD's pkgver $pkgver is not the project's $project_version" >&2; exit 1; }

echo "== shellcheck"
if command -v shellcheck >/dev/null; then
  # The PKGBUILD, then what makepkg gives it and reads back from it, as one script: the lines
  # keep their numbers.
  {
    cat "$recipe/PKGBUILD"
    cat <<'MAKEPKG'
srcdir=$PWD/src pkgdir=$PWD/pkg
printf '%s\n' "$srcdir" "$pkgdir" "${pkgname[@]}" "$pkgver" "$pkgrel" "$pkgdesc" "${arch[@]}" \
  "${license[@]}" "${makedepends[@]}" "${depends[@]}" "${optdepends[@]}" "${source[@]}" \
  "${sha256sums[@]}" "${backup[@]}" "$install"
MAKEPKG
  } | shellcheck --shell=bash -
  shellcheck --shell=bash "$recipe/touchmute.install"
  echo "clean"
elif [ -n "${CI:-}" ]; then
  echo "shellcheck is missing" >&2
  exit 1
else
  echo "not checked: shellcheck is not installed"
fi

out=$PWD/build/arch
hold_lock "$out"
rm -rf "$out"
mkdir -p "$out"
cp "$recipe/PKGBUILD" "$recipe/touchmute.install" "$out/"
git ls-files -z --cached --others --exclude-standard |
  grep -zv '^tests/\|^bench/\|^fuzz/\|^examples/' |
  tar --null -T - --transform "s|^|touchmute-$pkgver/|" --owner=0 --group=0 \
    -czf "$out/touchmute-$pkgver.tar.gz"

as_builder=()
work=$out
if [ "$(id -u)" -eq 0 ]; then
  # makepkg runs as nobody, who may not reach the checkout (a home folder is 0700): it works in
  # a scratch folder of its own, and the packages are copied out.
  work=$(mktemp -d /tmp/touchmute-arch.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  cp -a "$out"/. "$work"/
  chmod 0755 "$work"
  chown -R nobody "$work"
  as_builder=(runuser -u nobody --)
fi
run_makepkg() {
  # The build's own compiler launcher has no cache it could write to as another user.
  (cd "$work" && env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER HOME="$work" \
    BUILDDIR="$work/work" PKGDEST="$work" SRCDEST="$work" SRCPKGDEST="$work" \
    PACMAN="$(command -v pacman || echo true)" "${as_builder[@]}" makepkg "$@")
}
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ! command -v pacman >/dev/null; then
  deps=(--nodeps)
elif [ "$(id -u)" -eq 0 ]; then
  # makepkg, run as nobody, could not install them: pacman does it here, makepkg checks them.
  # shellcheck disable=SC2046 # one package name a word
  pacman -S --needed --noconfirm --asdeps \
    $(sed -n 's/^\t\(make\)\{0,1\}depends = //p' "$recipe/.SRCINFO")
  deps=()
else
  deps=(--syncdeps)
fi
run_makepkg --noconfirm "${deps[@]}"
[ "$work" = "$out" ] || cp "$work"/*.pkg.tar.* "$out/"

echo "== .SRCINFO"
run_makepkg --printsrcinfo >"$out/.SRCINFO"
diff -u "$recipe/.SRCINFO" "$out/.SRCINFO" ||
  { echo "packaging/arch/.SRCINFO is stale: commit build/arch/.SRCINFO" >&2; exit 1; }
echo "as the PKGBUILD says"

echo "== the packages' files"
for package in touchmute touchmute-indicator; do
  file=$(ls "$out/$package-$pkgver"-*.pkg.tar.*)
  # Folders left out, and pacman's own records at the top.
  bsdtar -tf "$file" | grep -v '/$' | grep -v '^\.[A-Z]' |
    scripts/package-files.sh "$package" sbindir=/usr/bin unitdir=/usr/lib/systemd/system \
      udevrulesdir=/usr/lib/udev/rules.d sysusersdir=/usr/lib/sysusers.d \
      modulesloaddir=/usr/lib/modules-load.d zshcompletionsdir=/usr/share/zsh/site-functions
done
bsdtar -xOf "$(ls "$out/touchmute-$pkgver"-*.pkg.tar.*)" .INSTALL |
  cmp - "$recipe/touchmute.install"
echo "touchmute runs packaging/arch/touchmute.install"

if $install; then
  echo "== installed with pacman"
  "${sudo[@]}" pacman -U --noconfirm "$out/touchmute-$pkgver"-*.pkg.tar.* \
    "$out/touchmute-indicator-$pkgver"-*.pkg.tar.*
  pacman -Qkk touchmute touchmute-indicator
fi
