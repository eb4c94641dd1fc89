#!/usr/bin/env bash
# Every command touchmutectl's help lists is offered by each shell's completion, and the bash
# completion parses. Usage: completions_test.sh TOUCHMUTECTL COMPLETIONS_DIR
set -euo pipefail
ctl=$1
dir=$2
commands=$("$ctl" --help | sed -n '/^commands:/,/^options:/p' | awk 'NF && $1 != "commands:" && $1 != "options:" {print $1}')
[ -n "$commands" ] || { echo "no commands in touchmutectl --help"; exit 1; }
bash -n "$dir/touchmutectl.bash"
failed=0
for c in $commands; do
  for f in touchmutectl.bash _touchmutectl touchmutectl.fish; do
    if ! grep -qw -- "$c" "$dir/$f"; then
      echo "$f does not offer the command $c"
      failed=1
    fi
  done
done
exit "$failed"
