#!/usr/bin/env bash
# Builds the RPM source package and both binary packages (touchmute, touchmute-indicator) from
# packaging/rpm/touchmute.spec and a tarball of the tracked files, into build/rpm/. Then checks
# them: rpmlint must find no error in the spec or any package (packaging/rpm/touchmute.rpmlintrc
# filters what only a build outside Fedora raises), each package must hold the files of
# packaging/files.txt, and the removal scriptlet must give /dev/uinput back to root.
#
# On Debian, rpm has none of Fedora's build dependencies, so the binary packages are built with
# --nodeps against Debian's libraries: a check of the spec, not packages to ship. With
# --install (on an RPM system, as root), the build dependencies are installed with dnf first and
# the built packages installed after.
#
# usage: scripts/build-rpm.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
install=false
[ "${1:-}" = "--install" ] && install=true
spec=packaging/rpm/touchmute.spec
# On Debian, its own rpm and rpmlint.
if command -v apt-get >/dev/null; then
  scripts/install-deps.sh rpm rpmlint
fi

version=$(sed -n 's/^Version: *//p' "$spec")
project_version=$(sed -n 's/^project(TouchMute VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] ||
  { echo "the spec's Version $version is not the project's $project_version" >&2; exit 1; }

out=$PWD/build/rpm
hold_lock "$out"
rm -rf "$out"
mkdir -p "$out"
# rpmbuild's own scripts take the top folder unquoted, and a % in it as a macro: it builds in a
# scratch folder of a plain name, and the packages are copied out.
top=$(mktemp -d /tmp/touchmute-rpm.XXXXXX)
trap 'rm -rf "$top"' EXIT
mkdir -p "$top/SOURCES"
git ls-files -z --cached --others --exclude-standard |
  grep -zv '^tests/\|^bench/\|^fuzz/\|^examples/' |
  tar --null -T - --transform "s|^|touchmute-$version/|" --owner=0 --group=0 \
    -czf "$top/SOURCES/touchmute-$version.tar.gz"
rpmbuild=(rpmbuild --define "_topdir $top")

"${rpmbuild[@]}" -bs "$spec"
if $install; then
  dnf builddep -y "$spec"
  "${rpmbuild[@]}" -bb "$spec"
else
  "${rpmbuild[@]}" -bb --nodeps "$spec"
fi
cp -r "$top/SRPMS" "$top/RPMS" "$out/"
srpm=$(ls "$out"/SRPMS/touchmute-*.src.rpm)
rpms=("$out"/RPMS/*/touchmute-*.rpm)
echo "built $srpm ${rpms[*]}"

echo "== rpmlint"
rpmlint -r packaging/rpm/touchmute.rpmlintrc "$spec" "$srpm" "${rpms[@]}"

echo "== the packages' files"
# The folders as the spec names them, its fallbacks for macros this rpm lacks included.
fallbacks=$(grep '^%{!?_\{0,1\}[a-z_]*dir:%global ' "$spec")
macro() { rpm --eval "$fallbacks"$'\n'"%{$1}" | tail -n 1; }
for rpm_file in "${rpms[@]}"; do
  name=$(rpm -qp --qf '%{NAME}' "$rpm_file")
  [[ $name = *-debug* ]] && continue
  # Folders left out, and rpm's own links from build ids to the programs.
  rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm_file" |
    awk '$1 !~ /^d/ { print $2 }' | grep -v '^/usr/lib/\.build-id/' |
    scripts/package-files.sh "$name" sbindir="$(macro _sbindir)" unitdir="$(macro _unitdir)" \
      udevrulesdir="$(macro _udevrulesdir)" sysusersdir="$(macro _sysusersdir)" \
      modulesloaddir="$(macro _modulesloaddir)" zshcompletionsdir="$(macro zsh_completions_dir)"
done

echo "== removing the package gives /dev/uinput back to root"
daemon_rpm=$(ls "$out"/RPMS/*/touchmute-"$version"-*.rpm)
rpm -qp --qf '%{POSTUN}' "$daemon_rpm" >"$out/postun"
if unshare --mount true 2>/dev/null; then
  # The scriptlet as rpm runs it on an erase ($1 = 0), in a mount namespace of its own whose
  # /dev holds a /dev/uinput as the package's rule left it, and whose /run has no udev.
  # shellcheck disable=SC2016 # $1 is the inner shell's
  left=$(unshare --mount sh -c 'mount -t tmpfs none /dev && mount -t tmpfs none /run &&
    mknod -m 0660 /dev/uinput c 10 223 && chgrp 1 /dev/uinput &&
    sh "$1" 0 >/dev/null && stat -c "%U:%G %a" /dev/uinput' sh "$out/postun")
  [ "$left" = "root:root 600" ] || { echo "after erase, /dev/uinput is $left" >&2; exit 1; }
  echo "root:root 600"
else
  echo "not checked: this machine allows no mount namespace"
fi

if $install; then
  echo "== installed with dnf"
  dnf install -y "$daemon_rpm" "$out"/RPMS/*/touchmute-indicator-"$version"-*.rpm
  rpm -q touchmute touchmute-indicator
  rpm -V touchmute touchmute-indicator
fi
