#!/usr/bin/env bash
# Builds TouchMute.app on Linux against a macOS SDK root (preset macos-cross: clang-16, lld-16,
# arm64 and x86_64 in one universal binary) and checks what a Mac would load:
#   - one Mach-O executable per architecture, built for macOS with the project's minimum;
#   - every undefined symbol bound, two-level, to a framework the CMake file links or to
#     libSystem, libc++ or libobjc, and none of the project's own left undefined;
#   - IOHIDRequestAccess called only from work handed to a global dispatch queue;
#   - no matching dictionary naming "Built-In";
#   - an Info.plist that parses and says what the system reads before launching.
# On failure it prints the compiler's, the linker's or the check's own words and exits non-zero.
#
# usage: scripts/macos-cross-check.sh [SDK_ROOT]
# The SDK root is the argument, else TOUCHMUTE_MACOS_SDK, else ../shared/macos-sdk beside the
# project, where CI keeps one; nothing else looks beside the project. Any root in Apple's layout
# works, such as Xcode's MacOSX.sdk.
set -euo pipefail
cd "$(dirname "$0")/.."

sdk="${1:-${TOUCHMUTE_MACOS_SDK:-../shared/macos-sdk}}"
if [ ! -d "$sdk/System/Library/Frameworks" ] || [ ! -d "$sdk/usr/include/c++/v1" ]; then
  echo "macos-cross-check: no macOS SDK root at $sdk (give one as the argument or in" \
    "TOUCHMUTE_MACOS_SDK)" >&2
  exit 1
fi
sdk="$(cd "$sdk" && pwd)"

scripts/install-deps.sh cmake ninja-build python3 clang-16 lld-16 llvm-16

build=build/macos-cross
# shellcheck source=scripts/lock.sh
source scripts/lock.sh
hold_lock "$build"
app="$build/platform/macos/TouchMute.app"
log="$build/macos-cross-check.log"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A build directory made for another SDK root keeps that root's flags; start it afresh.
fresh=()
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qxF "TOUCHMUTE_MACOS_SDK:PATH=$sdk" "$build/CMakeCache.txt"; then
  fresh=(--fresh)
fi
mkdir -p "$build"
echo "building TouchMute.app against $sdk"
if ! { cmake --preset macos-cross "${fresh[@]}" -DTOUCHMUTE_MACOS_SDK="$sdk" &&
  cmake --build --preset macos-cross; } >"$log" 2>&1; then
  echo "FAIL: the build stopped (whole log: $log):" >&2
  # ninja's failed step, then what the compiler or linker said, without the command line.
  if grep -q '^FAILED:' "$log"; then
    awk '/^FAILED:/ { print; skip = 1; next } skip == 1 { skip = 0; next } !/^\[[0-9]+\/[0-9]+\]/' \
      "$log" | sed -n '/^FAILED:/,$p' | head -80 >&2
  else
    tail -40 "$log" >&2
  fi
  exit 1
fi

executable_name=TouchMute
binary="$app/Contents/MacOS/$executable_name"
minimum="$(sed -n 's/^set(TOUCHMUTE_MACOS_MINIMUM \([0-9.]*\))$/\1/p' platform/macos/CMakeLists.txt)"
bundle_id="$(sed -n 's/^TOUCHMUTE_BUNDLE_ID:STRING=//p' "$build/CMakeCache.txt")"
# The libraries a symbol may come from: the frameworks the CMake file links, and the system's
# C, C++ and Objective-C runtimes.
allowed="$(grep -o '"-framework [A-Za-z]*"' platform/macos/CMakeLists.txt | tr -d '"' |
  awk '{ print $2 }' | sort -u | tr '\n' ' ')libSystem libc++ libobjc"
# The project's own symbols: its C++ namespace and its Objective-C classes.
project_classes="$(sed -n 's/^@interface \([A-Za-z_]*\) *:.*/\1/p' platform/macos/*.h platform/macos/*.mm |
  sort -u | paste -sd '|')"
own_symbols="touchmute::|_OBJC_(CLASS|METACLASS)_[$]_(${project_classes:-none})\$"

if [ ! -f "$binary" ]; then
  fail "no executable at $binary"
else
  architectures="$(llvm-lipo-16 -archs "$binary")"
  for arch in arm64 x86_64; do
    if ! grep -qw "$arch" <<<"$architectures"; then
      fail "$arch missing from the universal binary (it holds: $architectures)"
      continue
    fi
    headers="$(llvm-objdump-16 --macho --private-headers --arch="$arch" "$binary")"
    header="$(awk '/^Mach header/ { getline; getline; print; exit }' <<<"$headers")"
    grep -qw EXECUTE <<<"$header" || fail "$arch: not an executable: $header"
    grep -qw TWOLEVEL <<<"$header" || fail "$arch: not linked in the two-level namespace: $header"
    build_version="$(awk '/cmd LC_BUILD_VERSION/ { on = 1 } on && /platform|minos/ { print }
                          on && /minos/ { exit }' <<<"$headers")"
    platform="$(awk '/platform/ { print $2 }' <<<"$build_version")"
    minos="$(awk '/minos/ { print $2 }' <<<"$build_version")"
    [ "$platform" = macos ] || fail "$arch: LC_BUILD_VERSION platform is '$platform', not macos"
    [ "$minos" = "$minimum" ] || fail "$arch: LC_BUILD_VERSION minos is '$minos', not $minimum"

    undefined="$(llvm-nm-16 -m --undefined-only --arch="$arch" "$binary")"
    unbound=0
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      symbol="$(awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^_/) { print $i; exit } }' <<<"$line")"
      library="$(sed -n 's/.*(from \([^)]*\))$/\1/p' <<<"$line")"
      if [ -z "$library" ]; then
        fail "$arch: $symbol is not bound to a library: $line"
        unbound=$((unbound + 1))
      elif ! grep -qw -- "$library" <<<" $allowed "; then
        fail "$arch: $symbol comes from $library, which is not linked on purpose"
        unbound=$((unbound + 1))
      fi
    done <<<"$undefined"
    own="$(llvm-nm-16 --undefined-only --arch="$arch" -j "$binary" | llvm-cxxfilt-16 --strip-underscore |
      grep -E "$own_symbols" || true)"
    [ -z "$own" ] || fail "$arch: the project's own symbols are undefined: $own"

    # The launch must never wait on the Input Monitoring alert: IOHIDRequestAccess waits for
    # the user's answer, so only work handed to a global dispatch queue (a block, or the
    # __invoke of a function given to dispatch_async_f) may call it.
    callers="$(llvm-objdump-16 --macho -d --arch="$arch" "$binary" |
      awk '/^[^ \t].*:$/ { name = $0 } /symbol stub for: _IOHIDRequestAccess$/ { print name }' |
      sort -u)"
    [ -n "$callers" ] || fail "$arch: nothing calls IOHIDRequestAccess"
    while IFS= read -r caller; do
      case "$caller" in
      "" | *__invoke* | *_block_invoke*) ;;
      *) fail "$arch: IOHIDRequestAccess is called on the caller's thread, by ${caller%:}" ;;
      esac
    done <<<"$callers"
    grep -qw _dispatch_get_global_queue <<<"$undefined" ||
      fail "$arch: no global dispatch queue for the Input Monitoring request"
    count="$(grep -c . <<<"$undefined" || true)"
    echo "$arch: Mach-O executable, macos $minos, $count undefined symbols, $unbound unbound"
  done
fi

# IOKit ignores "Built-In" in matching, and a trackpad that publishes it as the number 1 would
# fail a comparison with a boolean; the seizer checks each device's own property instead.
if grep -n 'kIOHIDBuiltInKey' platform/macos/*.cpp platform/macos/*.mm platform/macos/*.h; then
  fail "a matching dictionary names Built-In (kIOHIDBuiltInKey, above)"
fi

plist="$app/Contents/Info.plist"
if ! python3 - "$plist" "$bundle_id" "$executable_name" "$minimum" <<'EOF'; then
import plistlib, sys
path, bundle_id, executable, minimum = sys.argv[1:]
try:
    with open(path, "rb") as f:
        info = plistlib.load(f)
except Exception as error:  # a missing or malformed file
    sys.exit(f"{path} does not parse: {error}")
wrong = []
if info.get("LSUIElement") is not True:
    wrong.append(f"LSUIElement is {info.get('LSUIElement')!r}, not true")
for key, wanted in (("CFBundleIdentifier", bundle_id), ("CFBundleExecutable", executable),
                    ("LSMinimumSystemVersion", minimum)):
    if info.get(key) != wanted:
        wrong.append(f"{key} is {info.get(key)!r}, not {wanted!r}")
if wrong:
    sys.exit("Info.plist: " + "; ".join(wrong))
print(f"Info.plist: {bundle_id}, runs {executable}, macOS {minimum} or later, menu bar only")
EOF
  fail "Info.plist"
fi

if ((failures)); then
  echo "macos-cross-check: $failures check(s) failed" >&2
  exit 1
fi
echo "macos-cross-check passed: $app"
