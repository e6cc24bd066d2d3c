# Sourced by test.sh and tests/suites/windows.sh: finds the runner of 32-bit Windows programs and
# prepares it. These machines' kernel cannot execute 32-bit code, so the x86 programs run through a
# runner with run32.sh's interface:
#   RUNNER --setup                      install and configure (root, idempotent)
#   RUNNER [--xvfb] PROGRAM [ARGS...]   run PROGRAM (Wine's 32-bit loader under emulation)
# Default: ../shared/tools/run32/run32.sh beside the clone. TORVO_RUN32 names another runner;
# TORVO_RUN32=none turns the x86 runs off.
#
#   torvo_x86_runner ROOT SETUP_LOG
# sets X86_RUNNER (the runner's path) and returns 0, or sets X86_SKIP (why there is none) and
# returns 1. The result is exported (TORVO_X86_RUNNER, TORVO_X86_SKIP), so the suites that test.sh
# starts afterwards take it over without a second setup.

torvo_x86_runner() {
  local root=$1 log=$2 runner
  X86_RUNNER=
  X86_SKIP=
  if [ -n "${TORVO_X86_RUNNER:-}" ]; then
    X86_RUNNER=$TORVO_X86_RUNNER
    return 0
  fi
  if [ -n "${TORVO_X86_SKIP:-}" ]; then
    X86_SKIP=$TORVO_X86_SKIP
    return 1
  fi
  runner=${TORVO_RUN32:-$root/../shared/tools/run32/run32.sh}
  if [ "$runner" = none ]; then
    X86_SKIP="turned off with TORVO_RUN32=none"
  elif [ ! -f "$runner" ]; then
    X86_SKIP="no runner for 32-bit Windows programs: $runner is missing"
  elif ! bash "$runner" --setup --xvfb >"$log" 2>&1; then
    X86_SKIP="the 32-bit runner's setup failed (log: $log)"
  else
    X86_RUNNER=$(cd "$(dirname "$runner")" && pwd)/$(basename "$runner")
  fi
  export TORVO_X86_RUNNER=$X86_RUNNER TORVO_X86_SKIP=$X86_SKIP
  [ -n "$X86_RUNNER" ]
}

