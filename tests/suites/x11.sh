#!/usr/bin/env bash
# The Linux module's editor in our own X11 host under Xvfb:
#   1. composes the editor natively (torvo-editor-snapshot) to compare the window's pixels with;
#   2. runs torvo-x11-host (GoogleTest) under xvfb-run on a 24-bit screen: it loads the module with
#      dlopen, opens the editor in a window of its own, drives it with XTest from its editor thread
#      while an audio thread runs, and writes dist/demo/editor-x11.png;
#   3. runs the same host again from the sanitizer trees where they were built (build/asan,
#      build/tsan: tests/suites/sanitizers.sh builds them), so the module's X11 layer also runs
#      under AddressSanitizer + UndefinedBehaviorSanitizer and ThreadSanitizer;
#   4. prints the counts of the GoogleTest summaries.
# TORVO_NATIVE_TREE (default build/native) holds the host, the modules (VST 2, and the VST 3 bundle
# the host finds in its own tree) and the snapshot tool; TORVO_SO overrides the native run's VST 2
# module; TORVO_X11_SANITIZED=0 skips step 3. The work folder is build/x11-suite, under
# TORVO_SUITE_WORK instead of build/ when that is set.
# The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
native=${TORVO_NATIVE_TREE:-$root/build/native}
work=${TORVO_SUITE_WORK:-$root/build}/x11-suite
picture=editor-x11.png

fail_setup() {
  echo "$1"
  echo "0 passed, 1 failed"
  exit 1
}

for tool in xvfb-run Xvfb; do
  command -v "$tool" >/dev/null || fail_setup "missing $tool"
done
host=$native/tests/x11/torvo-x11-host
[ -x "$host" ] || fail_setup "missing $host (the native tree builds it when libxcb, xcb-xtest and xcb-damage are installed)"

rm -rf "$work"
mkdir -p "$work" "$root/dist/demo"

# 1. The native composition.
env_args=(TORVO_EDITOR_PNG_OUT="$root/dist/demo/$picture" TORVO_EDITOR_ENTRY_PNG_OUT="$work/editor-x11-entry.png")
snapshot=$(find "$native/tools" -type f -name torvo-editor-snapshot -perm -u+x 2>/dev/null | head -1)
[ -n "$snapshot" ] || { [ -x "$root/dist/torvo-editor-snapshot" ] && snapshot=$root/dist/torvo-editor-snapshot; }
if [ -n "$snapshot" ] && "$snapshot" "$work" >"$work/snapshot.log" 2>&1; then
  env_args+=(TORVO_NATIVE_EDITOR_PNG="$work/editor.png" TORVO_NATIVE_EDITOR_ABOUT_PNG="$work/editor-about.png")
else
  echo "note: no native editor composition; the pixel comparison is skipped"
fi

passed=0
failed=0
# run_host NAME HOST [ENV...]: one GoogleTest run of a host on a fresh Xvfb, counted.
run_host() {
  local name=$1 exe=$2 log="$work/$1.log" rc p f s start
  shift 2
  start=$SECONDS
  # -noreset: the server stays as it is between the tests' connections.
  env "${env_args[@]}" "$@" timeout 600 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    "$exe" --gtest_color=no >"$log" 2>&1
  rc=$?
  grep -E '^\[ +(OK|FAILED|SKIPPED) +\] [A-Za-z]|^\[ editor +\]' "$log" | sed "s/^/$name: /"
  grep -B2 -A12 -E '^[^[].*Failure$|WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error' "$log" | head -80
  p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
  f=$(grep -E '^\[  FAILED  \] [0-9]+ test' "$log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
  s=$(grep -E '^\[  SKIPPED \] [0-9]+ test' "$log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
  echo "$name: the host ran for $((SECONDS - start)) s${s:+, $s skipped}"
  if [ -z "$p" ] && [ -z "$f" ]; then
    tail -30 "$log"
    echo "$name: the host ended without a GoogleTest summary (exit code $rc)"
    failed=$((failed + 1))
    return
  fi
  [ "$rc" -ne 0 ] && [ "${f:-0}" -eq 0 ] && f=1
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
}

# 2. The native host and module.
run_host native "$host" ${TORVO_SO:+TORVO_SO="$TORVO_SO"}
[ -f "$root/dist/demo/$picture" ] && echo "editor picture: dist/demo/$picture"

# 3. The sanitizer trees' hosts, each with its own module.
if [ "${TORVO_X11_SANITIZED:-1}" != 0 ]; then
  env_args=("${env_args[@]/#TORVO_EDITOR_PNG_OUT=*/TORVO_EDITOR_PNG_OUT=}")
  for tree in asan tsan; do
    exe=$root/build/$tree/tests/x11/torvo-x11-host
    [ -x "$exe" ] || { echo "$tree: no host in build/$tree (not built yet): not run"; continue; }
    run_host "$tree" "$exe" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
