#!/usr/bin/env bash
# Builds what is missing (./build.sh) and runs every test suite:
#   native unit tests (CTest), the Windows x64 and x86 unit tests under Wine, the aarch64 unit
#   tests under qemu-aarch64, the DLL inspection,
#   the Windows hosts (x64 and x86), the sanitizer trees and bounded fuzz runs.
# The x86 programs run through the 32-bit runner (tests/wine/x86-runner.sh: ../shared/tools/run32
# by default, TORVO_RUN32 names another, TORVO_RUN32=none turns them off); without one they are
# skipped and the summary says why.
# The last line reads "N passed, N failed"; the exit code is non-zero on any failure.
# FUZZ_SECONDS sets the length of each fuzz run (default 45).
set -uo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)
logs="$root/build/test-logs"
passed=0
failed=0

step() { printf '\n==> %s\n' "$*"; }
tally() { passed=$((passed + $1)); failed=$((failed + $2)); printf -- '--- %s: %d passed, %d failed\n' "$3" "$1" "$2"; }

# Counts from CTest's summary line "NN% tests passed, F tests failed out of T".
run_ctest() {
  local dir=$1 name=$2 log="$logs/$2.log"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600 >"$log" 2>&1
  local line total fail
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    tail -30 "$log"; tally 0 1 "$name (no summary)"; return
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  [ "$fail" -gt 0 ] && sed -n '/The following tests FAILED/,$p' "$log"
  tally $((total - fail)) "$fail" "$name"
}

mkdir -p "$logs"
step "building (./build.sh --no-demo)"
if ! ./build.sh --no-demo >"$logs/build.log" 2>&1; then
  tail -40 "$logs/build.log"
  echo "0 passed, 1 failed"
  exit 1
fi

# The runner of 32-bit Windows programs is set up before any Wine run, so every Wine suite below
# runs on the Wine that the x86 runs need (its setup adds Wine's 32-bit half machine-wide).
step "32-bit runner for the x86 suites"
. tests/wine/x86-runner.sh
if torvo_x86_runner "$root" "$logs/x86-runner-setup.log"; then
  echo "x86 suites run through $X86_RUNNER (setup log: build/test-logs/x86-runner-setup.log)"
else
  echo "x86 suites skipped: $X86_SKIP"
fi

step "native unit tests"
run_ctest build/native native

# The same GoogleTest suites cross-compiled for another platform, run through a runner (Wine, an
# emulator):
#   run_cross_units TITLE TREE PATTERN SECONDS RUNNER... runs every TREE/tests/bin/PATTERN with
#   RUNNER, each for at most SECONDS, and counts its GoogleTest summary as "<tree>-<suite>" (with
#   the seconds it took).
run_cross_units() {
  local title=$1 tree=$2 pattern=$3 limit=$4 exe name p f t0
  shift 4
  ls "$tree"/tests/bin/$pattern >/dev/null 2>&1 || return 0
  step "$title"
  for exe in "$tree"/tests/bin/$pattern; do
    name=$(basename "$tree")-$(basename "$exe" .exe)
    t0=$SECONDS
    (cd "$root/tests" && TORVO_BINARY_DIR="$root/$tree" timeout "$limit" "$@" "$root/$exe" >"$logs/$name.log" 2>&1)
    p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$logs/$name.log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
    f=$(grep -E '^\[  FAILED  \] [0-9]+ test' "$logs/$name.log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
    if [ -z "$p" ] && [ -z "$f" ]; then tail -20 "$logs/$name.log"; tally 0 1 "$name (no summary)"; continue; fi
    [ -n "${f:-}" ] && grep -E '^\[  FAILED  \]' "$logs/$name.log"
    tally "${p:-0}" "${f:-0}" "$name ($((SECONDS - t0)) s)"
  done
}
# Windows: run_wine_units ARCH TREE SECONDS RUNNER... (every TREE/tests/bin/*.exe).
run_wine_units() {
  local arch=$1 tree=$2 limit=$3
  shift 3
  run_cross_units "Windows $arch unit tests under Wine${emulated_note:-}" "$tree" '*.exe' "$limit" "$@"
  wineserver -k >/dev/null 2>&1 || true
}

export WINEDEBUG=-all WINEPREFIX="$root/build/wineprefix" TORVO_SOURCE_DIR="$root"
run_wine_units x64 build/win64 900 wine
# x86: through the 32-bit runner, emulated. Every suite runs in full there (about 3 minutes in all,
# tests/README.md); the limit per suite leaves room for a busy machine.
if [ -n "$X86_RUNNER" ]; then
  emulated_note=" (emulated through $X86_RUNNER)" run_wine_units x86 build/win32 1200 bash "$X86_RUNNER"
fi

# aarch64: the cross-compiled tree's suites under qemu's user-mode emulator, with the target's C and
# C++ libraries from Debian's cross packages (about 2 minutes in all, tests/README.md). Those come
# first on the library path: with Debian's multiarch arm64 C library installed as well (libxcb1:arm64
# pulls it in), the cross loader would otherwise take that one's libc.so.6 from /lib/aarch64-linux-gnu,
# a different build than the loader's, and every new thread would hang.
run_cross_units "Linux aarch64 unit tests under qemu-aarch64" build/aarch64 '*' 900 \
  qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib

# Further suites (DLL inspection, Windows host, sanitizers, fuzzing) live in tests/*.sh.
for script in tests/suites/*.sh; do
  [ -x "$script" ] || continue
  name=$(basename "$script" .sh)
  step "$name"
  out="$logs/suite-$name.out"
  "$script" >"$out" 2>"$logs/suite-$name.err"
  rc=$?
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$out" | tail -1)
  if [ -z "$line" ]; then
    tail -30 "$out" "$logs/suite-$name.err"; tally 0 1 "$name (rc $rc, no summary)"; continue
  fi
  p=${line%% passed*}; f=${line#*, }; f=${f%% failed*}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  [ "$f" -gt 0 ] && tail -30 "$out"
  skipped=$(grep -E '^skipped: ' "$out" | tail -1)
  tally "$p" "$f" "$name${skipped:+ ($skipped)}"
done

echo
if [ -n "$X86_SKIP" ]; then
  echo "x86: the 32-bit suites (unit tests and Windows host) were SKIPPED: $X86_SKIP"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
