#!/usr/bin/env bash
# Feeds scripts/smoke-verdict.sh the report lines of smoke_verdict_cases.txt, one case a line,
# and checks its outcome (the first word it prints and its exit status) and the words it must say.
#
# usage: tests/scripts/smoke_verdict_test.sh
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
verdict="$here/../../scripts/smoke-verdict.sh"
cases="$here/smoke_verdict_cases.txt"

trim() {
  local text="$1"
  text="${text#"${text%%[![:space:]]*}"}"
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

failures=0
count=0
number=0
while IFS= read -r row || [ -n "$row" ]; do
  number=$((number + 1))
  [[ "$row" =~ ^[[:space:]]*(#|$) ]] && continue
  IFS='|' read -r outcome options report words <<<"$row"
  outcome="$(trim "$outcome")"
  report="$(trim "$report")"
  words="$(trim "${words:-}")"
  read -r -a option_words <<<"$options"
  count=$((count + 1))

  status=0
  said="$("$verdict" "${option_words[@]}" "$report" 2>&1)" || status=$?
  case "$outcome" in
    pass | warning) wanted_status=0 ;;
    FAIL) wanted_status=1 ;;
    usage) wanted_status=2 ;;
    *)
      echo "$cases:$number: unknown outcome '$outcome'"
      failures=$((failures + 1))
      continue
      ;;
  esac
  problem=""
  if [ "$status" -ne "$wanted_status" ]; then
    problem="exit status $status, wanted $wanted_status"
  elif [ "$outcome" != usage ] && [[ "$said" != "$outcome: "* ]]; then
    problem="said '$said', wanted a line starting '$outcome: '"
  elif [ "$outcome" != usage ] && [ "$(wc -l <<<"$said")" -ne 1 ]; then
    problem="said more than one line: $said"
  elif [ -n "$words" ] && [[ "$said" != *"$words"* ]]; then
    problem="said '$said', without '$words'"
  fi
  if [ -n "$problem" ]; then
    echo "$cases:$number: $problem"
    echo "    case: $row"
    failures=$((failures + 1))
  fi
done <"$cases"

if ((failures)); then
  echo "smoke verdict: $failures of $count cases wrong"
  exit 1
fi
echo "smoke verdict: all $count cases right"
