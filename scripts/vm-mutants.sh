#!/usr/bin/env bash
# Shows that the real-kernel check catches what it claims to. Each fault below is a few-line
# patch planted in a scratch copy of the tracked sources; the copy's touchmuted is built and put
# into the package (build/deb/touchmute_*.deb, which scripts/build-deb.sh makes) in place of the
# real one, and scripts/vm-check.sh runs only the cases that the fault targets. A fault is
# caught when every one of its cases fails. Prints, for each fault, its patch and vm-check's
# lines for its cases; exits non-zero if any fault went uncaught. Run by hand, as root.
#
# usage: scripts/vm-mutants.sh [FAULT...]   (default all: no-stop-cleanup key-in-journal
#                                             window-never-closes)
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
scratch=$root_dir/build/vm-mutants

debs=(build/deb/touchmute_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "vm-mutants: no package; run scripts/build-deb.sh first" >&2; exit 2; }

# ---- the faults: name, the cases that must catch it, the patch

declare -A cases patches
cases[no-stop-cleanup]="stop-raw-finger stop-raw-click"
patches[no-stop-cleanup]=$(
  cat <<'EOF'
--- a/platform/linux/daemon/frame_pipeline.cpp
+++ b/platform/linux/daemon/frame_pipeline.cpp
@@ -81,7 +81,6 @@
   if (!filter_) return;
   out_.clear();
   filter_->advanceTo(now(), out_);
-  filter_->stop(out_);
   flush();
   earlier_ += filter_->counters();
   typing_ = filter_->typing();
EOF
)
cases[key-in-journal]="keys-none-leave"
patches[key-in-journal]=$(
  cat <<'EOF'
--- a/platform/linux/daemon/frame_pipeline.cpp
+++ b/platform/linux/daemon/frame_pipeline.cpp
@@ -89,6 +89,7 @@
 }
 
 void FramePipeline::key(int keyboard, InputEvent event) {
+  log_.debug("key " + std::to_string(event.code) + " value " + std::to_string(event.value));
   if (filter_) {
     advance(event.timeUs);
     filter_->key(keyboard, event);
EOF
)
cases[window-never-closes]="window-tap-after window-second-key window-motion-after window-scroll-after"
patches[window-never-closes]=$(
  cat <<'EOF'
--- a/touchpad/typing_keys.cpp
+++ b/touchpad/typing_keys.cpp
@@ -109,7 +109,7 @@
 }
 
 bool TypingKeys::windowOpen(std::int64_t timeUs) const {
-  return typed_ && typingWindowOpen(static_cast<std::uint64_t>(lastKeyUs_),
+  return typed_ || typingWindowOpen(static_cast<std::uint64_t>(lastKeyUs_),
                                     static_cast<std::uint64_t>(timeUs),
                                     static_cast<std::uint64_t>(lengthUs_));
 }
EOF
)
faults=(no-stop-cleanup key-in-journal window-never-closes)
(($#)) && faults=("$@")

# ---- one fault: patch, build, package, check

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

missed=0
summary=()
for fault in "${faults[@]}"; do
  [ -n "${cases[$fault]:-}" ] || { echo "vm-mutants: no fault named $fault" >&2; exit 2; }
  echo "==== $fault"
  echo "${patches[$fault]}"
  src=$scratch/$fault/src
  rm -rf "${scratch:?}/$fault"
  mkdir -p "$src"
  git ls-files -z | xargs -0 cp --parents -t "$src"
  (cd "$src" && patch -p1 --quiet) <<<"${patches[$fault]}" ||
    { echo "vm-mutants: the patch of $fault no longer applies" >&2; exit 1; }
  # As the package builds it (debian/rules).
  cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DTOUCHMUTE_TESTS=OFF -DTOUCHMUTE_BENCH=OFF \
    "${launcher[@]}" >"$scratch/$fault/build.log" 2>&1
  cmake --build "$src/build" --target touchmuted -j "$(nproc)" >>"$scratch/$fault/build.log" 2>&1 ||
    { echo "vm-mutants: $fault does not build; see ${scratch#"$root_dir"/}/$fault/build.log" >&2; exit 1; }
  binary=$(find "$src/build" -type f -name touchmuted -perm -u+x | head -n 1)
  package=$scratch/$fault/package
  dpkg-deb -R "$deb" "$package"
  install -m 0755 "$binary" "$package/usr/sbin/touchmuted"
  (cd "$package" && find . -path ./DEBIAN -prune -o -type f -print0 | sed -z 's|^\./||' |
    sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  dpkg-deb -b "$package" "$scratch/$fault/touchmute_mutant_amd64.deb" >/dev/null
  read -r -a targets <<<"${cases[$fault]}"
  status=0
  VM_CHECK_DEB=$scratch/$fault/touchmute_mutant_amd64.deb scripts/vm-check.sh "${targets[@]}" \
    >"$scratch/$fault/vm-check.log" 2>&1 || status=$?
  echo "-- vm-check ${targets[*]} (exit $status):"
  caught=true
  for name in "${targets[@]}"; do
    line=$(grep -E "^(ok|FAIL) +$name " "$scratch/$fault/vm-check.log" || echo "none   $name  (no verdict)")
    echo "$line"
    [[ "$line" == FAIL* ]] || caught=false
  done
  if $caught; then
    summary+=("caught  $fault")
  else
    summary+=("MISSED  $fault")
    missed=$((missed + 1))
  fi
done
echo "===="
printf '%s\n' "${summary[@]}"
echo "logs in ${scratch#"$root_dir"/}"
((missed == 0))
