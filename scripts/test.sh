#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
hold_lock build/default
cmake --preset default
cmake --build --preset default
ctest --preset default
