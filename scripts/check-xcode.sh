#!/usr/bin/env bash
# On a Mac, in CI: checks that the Xcode the job pinned (DEVELOPER_DIR, set from its version) is
# on the machine and is the one every tool now runs, so a runner image without it fails loudly
# instead of building with whatever Xcode it has.
#
# usage: DEVELOPER_DIR=/Applications/Xcode_16.4.app/Contents/Developer scripts/check-xcode.sh 16.4
set -euo pipefail

version="${1:?usage: scripts/check-xcode.sh VERSION}"
if [ ! -d "${DEVELOPER_DIR:-}" ]; then
  echo "::error::Xcode $version is not on this runner (no ${DEVELOPER_DIR:-DEVELOPER_DIR}); it has:"
  ls -d /Applications/Xcode*.app
  exit 1
fi
xcodebuild -version
if ! xcodebuild -version | grep -qx "Xcode $version"; then
  echo "::error::DEVELOPER_DIR runs $(xcodebuild -version | head -1), not Xcode $version"
  exit 1
fi
echo "compiler: $(xcrun --find clang++); SDK: $(xcrun --show-sdk-path)"
