#!/usr/bin/env bash
# Runs shellcheck on every shell script of the project and on every `run:` block of the GitHub
# workflows, each block taken out into a file of its own with its step named in the output.
# Workflow expressions (${{ ... }}) are blanked to underscores of the same length first, as
# the runner substitutes them before the shell sees the text.
#
# usage: scripts/check-shell.sh
set -euo pipefail
cd "$(dirname "$0")/.."

command -v shellcheck >/dev/null || {
  echo "check-shell: shellcheck is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}

blocks="$(mktemp -d "${TMPDIR:-/tmp}/touchmute-run-blocks.XXXXXX")"
trap 'rm -rf "$blocks"' EXIT

# One file per run block, and an index line per file: file, shell, where the block is.
python3 - "$blocks" .github/workflows/*.yml <<'EOF'
import re, sys, yaml
from pathlib import Path

out = Path(sys.argv[1])
index = []
for workflow in sys.argv[2:]:
    with open(workflow) as f:
        doc = yaml.safe_load(f)
    default_shell = ((doc.get("defaults") or {}).get("run") or {}).get("shell", "bash")
    for job_id, job in (doc.get("jobs") or {}).items():
        job_shell = ((job.get("defaults") or {}).get("run") or {}).get("shell", default_shell)
        for number, step in enumerate(job.get("steps") or [], 1):
            if "run" not in step:
                continue
            shell = step.get("shell", job_shell).split()[0]
            if shell not in ("bash", "sh"):
                continue
            text = re.sub(r"\$\{\{.*?\}\}", lambda m: "_" * len(m.group(0)), step["run"])
            name = f"{Path(workflow).stem}.{job_id}.{number}.sh"
            (out / name).write_text(f"#!/usr/bin/env {shell}\n{text}")
            where = f"{workflow}, job {job_id}, step {number} ({step.get('name', 'unnamed')})"
            index.append(f"{name}\t{shell}\t{where}")
(out / "index").write_text("".join(line + "\n" for line in index))
EOF

failures=0
checked=0
for script in scripts/*.sh tests/*/*.sh tests/*/*/*.sh bench/*.sh bench/*/*.sh .ci/run; do
  [ -e "$script" ] || continue
  checked=$((checked + 1))
  shellcheck --external-sources "$script" || failures=$((failures + 1))
done
while IFS=$'\t' read -r name shell where; do
  checked=$((checked + 1))
  if ! report="$(cd "$blocks" && shellcheck --shell="$shell" "$name")"; then
    echo "run block in $where:"
    echo "$report"
    failures=$((failures + 1))
  fi
done <"$blocks/index"

if ((failures)); then
  echo "check-shell: $failures of $checked scripts and run blocks have findings" >&2
  exit 1
fi
echo "check-shell: $checked scripts and run blocks clean"
