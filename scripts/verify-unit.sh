#!/usr/bin/env bash
# Checks an installed tree's unit as systemd reads it: systemd-analyze verify, with the unit's
# programs pointed at the tree's own copies (verify looks for them on this machine, and the
# tree's path may hold a space or a %), and every manual page the unit names present in the tree.
# Leaves the pointed copy at OUT/touchmute.service, for later checks.
#
# usage: scripts/verify-unit.sh ROOT OUT   (ROOT: the installed tree; OUT: a scratch folder)
set -euo pipefail
root=$(cd "$1" && pwd)
out=$2
unit=$(find "$root" -name touchmute.service -path '*/system/*' | head -n 1)
[ -n "$unit" ] || { echo "no touchmute.service under $root" >&2; exit 1; }
while IFS= read -r line; do
  for key in ExecStart ExecReload; do
    if [[ "$line" == "$key="/* ]]; then
      program=${line#"$key="}
      rest=""
      [[ "$program" == *" "* ]] && rest=" ${program#* }" && program=${program%% *}
      [ -x "$root$program" ] || { echo "the unit's $key=$program is not in the tree" >&2; exit 1; }
      copy="$root$program"
      line="$key=\"${copy//%/%%}\"$rest"
    fi
  done
  printf '%s\n' "$line"
done <"$unit" >"$out/touchmute.service"
# It would ask man(1) for the unit's Documentation= pages, which are not installed here: the
# tree must hold them instead, compressed or not.
SYSTEMD_LOG_LEVEL=info systemd-analyze verify --man=no "$out/touchmute.service"
for page in $(sed -n 's/^Documentation=//p' "$unit" | tr ' ' '\n' | sed -n 's/^man://p'); do
  name=${page%(*} section=${page#*(}
  section=${section%)}
  compgen -G "$root/usr/share/man/man$section/$name.$section*" >/dev/null ||
    { echo "the unit names $page, which the tree lacks" >&2; exit 1; }
done
echo "the unit verifies"
