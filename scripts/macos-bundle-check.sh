#!/usr/bin/env bash
# On a Mac: checks a built TouchMute.app as users get it:
#   - the executable is universal: exactly arm64 and x86_64 (lipo -archs);
#   - each slice's LC_BUILD_VERSION says, as minos, the project's minimum (vtool -show-build),
#     as does Info.plist's LSMinimumSystemVersion;
#   - Info.plist is well formed (plutil -lint) and the signature holds (codesign --verify
#     --strict).
# With --distribution it also wants what a download must have to open without warnings: a
# Developer ID signature with the hardened runtime and a secure timestamp, a stapled
# notarization ticket, and Gatekeeper's approval (spctl).
#
# usage: scripts/macos-bundle-check.sh [--distribution] [PATH/TO/TouchMute.app]
set -euo pipefail
cd "$(dirname "$0")/.."

distribution=""
if [ "${1:-}" = --distribution ]; then
  distribution=yes
  shift
fi
app="${1:-build/macos/platform/macos/TouchMute.app}"
executable="$app/Contents/MacOS/TouchMute"
plist="$app/Contents/Info.plist"
minimum="$(sed -n 's/^set(TOUCHMUTE_MACOS_MINIMUM \([0-9.]*\))$/\1/p' platform/macos/CMakeLists.txt)"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

[ -f "$executable" ] || {
  echo "FAIL: no executable at $executable (build it first, see docs/macos.md)" >&2
  exit 1
}
[ -n "$minimum" ] || fail "no TOUCHMUTE_MACOS_MINIMUM in platform/macos/CMakeLists.txt"

architectures="$(lipo -archs "$executable")"
sorted="$(tr ' ' '\n' <<<"$architectures" | sed '/^$/d' | sort | paste -sd ' ' -)"
if [ "$sorted" = "arm64 x86_64" ]; then
  echo "universal: $architectures"
else
  fail "the executable holds '$architectures', not arm64 and x86_64"
fi

for arch in arm64 x86_64; do
  grep -qw "$arch" <<<"$architectures" || continue
  minos="$(vtool -arch "$arch" -show-build "$executable" | awk '$1 == "minos" { print $2; exit }')"
  if [ "$minos" = "$minimum" ]; then
    echo "$arch: minos $minos"
  else
    fail "$arch: vtool -show-build says minos '$minos', not $minimum"
  fi
done

if plutil -lint "$plist"; then
  plist_minimum="$(plutil -extract LSMinimumSystemVersion raw -o - "$plist" || true)"
  [ "$plist_minimum" = "$minimum" ] ||
    fail "Info.plist's LSMinimumSystemVersion is '$plist_minimum', not $minimum"
else
  fail "Info.plist does not lint"
fi

if codesign --verify --strict --verbose=2 "$app"; then
  signature="$(codesign --display --verbose=2 "$app" 2>&1)"
  echo "$signature" | grep -E '^(Authority|Timestamp|TeamIdentifier|Signature)=|flags=' || true
else
  fail "codesign --verify --strict refuses the bundle"
  signature=""
fi

if [ -n "$distribution" ]; then
  grep -q '^Authority=Developer ID Application:' <<<"$signature" ||
    fail "not signed with a Developer ID Application certificate"
  grep -Eq 'flags=0x[0-9a-f]*\(.*runtime.*\)' <<<"$signature" ||
    fail "the signature lacks the hardened runtime (--options runtime)"
  grep -q '^Timestamp=' <<<"$signature" ||
    fail "the signature has no secure timestamp (--timestamp)"
  xcrun stapler validate "$app" || fail "no valid notarization ticket stapled to the bundle"
  spctl --assess --type execute --verbose=2 "$app" || fail "Gatekeeper (spctl) refuses the bundle"
fi

if ((failures)); then
  echo "macos-bundle-check: $failures check(s) failed for $app" >&2
  exit 1
fi
echo "macos-bundle-check passed: $app"
