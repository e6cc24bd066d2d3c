# The counting every scripted suite of LV2, VST 3 and Ardour shares: sourced, never run.
#   check STATUS TEXT   counts STATUS 0 as passed, anything else as failed, and says which
#   finish              prints "N passed, N failed" and exits, non-zero when anything failed
#   fail_setup TEXT     for what the suite cannot run without: says why, counts one failure, exits 1
passed=0
failed=0

check() {
  if [ "$1" -eq 0 ]; then passed=$((passed + 1)); echo "ok: $2"; else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
fail_setup() {
  echo "$1"
  echo "$passed passed, $((failed + 1)) failed"
  exit 1
}
