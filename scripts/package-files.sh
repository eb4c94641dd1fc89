#!/usr/bin/env bash
# Compares the files one package holds (their paths on stdin, one a line, folders left out; a
# leading "." or "./" is ignored) with packaging/files.txt, the list every family shares. The
# folders that families name differently come as arguments (bin, etc, share and man have the
# defaults below); a manual page may carry its compression's suffix. Prints the differences and
# exits 1 on any.
#
# usage: ... | scripts/package-files.sh PACKAGE|all sbindir=... unitdir=... udevrulesdir=... \
#          sysusersdir=... modulesloaddir=... zshcompletionsdir=... \
#          [bindir=... sysconfdir=... datadir=... mandir=...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
package=$1
shift

declare -A dirs=([bindir]=/usr/bin [sysconfdir]=/etc [datadir]=/usr/share [mandir]=/usr/share/man)
for assignment in "$@"; do
  dirs[${assignment%%=*}]=${assignment#*=}
done
expand=()
for name in "${!dirs[@]}"; do
  expand+=(-e "s|@$name@|${dirs[$name]}|g")
done
expected=$(awk -v p="$package" '!/^#/ && NF == 2 && (p == "all" || $1 == p) { print $2 }' \
  "$here/packaging/files.txt" | sed "${expand[@]}" | sort)
if grep -q @ <<<"$expected"; then
  echo "package-files: no folder given for" \
    "$(grep -o '@[a-z]*@' <<<"$expected" | sort -u | tr '\n' ' ')" >&2
  exit 2
fi
actual=$(sed -e 's|^\./|/|' -e 's|^\([^/]\)|/\1|' | grep . |
  sed -E 's#^(/.*/man/man[0-9]/[^/]*\.[0-9])\.(gz|xz|bz2|zst)$#\1#' | sort -u)

if ! report=$(diff <(echo "$expected") <(echo "$actual")); then
  echo "$package: the package's files differ from packaging/files.txt (< missing, > extra):" >&2
  echo "$report" | grep '^[<>]' >&2
  exit 1
fi
echo "$package: $(wc -l <<<"$actual") files, as packaging/files.txt lists them"
