#!/usr/bin/env bash
# The aarch64 build's samples against the x86_64 build's, bit for bit. torvo-make-reference renders
# the reference cases of tests/wine/TestHost.h (44100 to 192000 Hz, 32- and 64-bit audio, programs
# and parameter changes between blocks, several block layouts, 8192 frames each) through a tree's
# VST 2 module loaded as a host loads it: the native tree's program and module directly, the aarch64
# tree's under qemu-aarch64. The two files must be identical: for each case, every sample of both
# outputs equal to the bit (largest difference exactly 0). A case that differs is reported with the
# number of samples that differ and the first of them in both builds.
# Trees: TORVO_NATIVE_TREE (default build/native), TORVO_AARCH64_TREE (default build/aarch64).
# The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
native=${TORVO_NATIVE_TREE:-$root/build/native}
a64=${TORVO_AARCH64_TREE:-$root/build/aarch64}
work=$root/build/aarch64-sound
mkdir -p "$work"
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }

for f in "$native/tests/wine/torvo-make-reference" "$native/vst/Torvo-Mell.so" \
         "$a64/tests/wine/torvo-make-reference" "$a64/vst/Torvo-Mell.so"; do
  [ -f "$f" ] || { bad "$f is not built"; finish; }
done
file -b "$a64/vst/Torvo-Mell.so" | grep -q 'ARM aarch64' \
  && ok "the aarch64 module is an aarch64 binary" || bad "$a64/vst/Torvo-Mell.so is not an aarch64 binary"

if "$native/tests/wine/torvo-make-reference" "$native/vst/Torvo-Mell.so" "$work/x86_64.ref"; then
  ok "rendered through the x86_64 module"
else
  bad "torvo-make-reference failed with the x86_64 module"; finish
fi
start=$SECONDS
if qemu-aarch64 -L /usr/aarch64-linux-gnu "$a64/tests/wine/torvo-make-reference" "$a64/vst/Torvo-Mell.so" \
     "$work/aarch64.ref"; then
  ok "rendered through the aarch64 module under qemu-aarch64 ($((SECONDS - start)) s)"
else
  bad "torvo-make-reference failed with the aarch64 module under qemu-aarch64"; finish
fi

# The file: a header of four 32-bit words (magic, version, frames, cases), the input's two channels,
# then each case's two outputs, all as 64-bit doubles.
word() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
if ! cmp -s -n 16 "$work/x86_64.ref" "$work/aarch64.ref"; then
  bad "the headers differ (different test cases?)"; finish
fi
frames=$(word "$work/x86_64.ref" 8)
cases=$(word "$work/x86_64.ref" 12)
size=$((16 + (2 + 2 * cases) * frames * 8))
for f in x86_64 aarch64; do
  [ "$(stat -c %s "$work/$f.ref")" -eq "$size" ] || { bad "$f.ref is not $size bytes long"; finish; }
done
cmp -s -i 16:16 -n $((2 * frames * 8)) "$work/x86_64.ref" "$work/aarch64.ref" \
  && ok "the same input signal" || bad "the input signals differ"

caseBytes=$((2 * frames * 8))
for ((c = 0; c < cases; ++c)); do
  off=$((16 + (2 + 2 * c) * frames * 8))
  if cmp -s -i "$off:$off" -n "$caseBytes" "$work/x86_64.ref" "$work/aarch64.ref"; then
    ok "case $((c + 1)): $((2 * frames)) samples identical, largest difference 0"
    continue
  fi
  # Samples (doubles) with at least one differing byte, and the first of them in both builds.
  differing=$(cmp -l -i "$off:$off" -n "$caseBytes" "$work/x86_64.ref" "$work/aarch64.ref" \
                | awk '{ print int(($1 - 1) / 8) }' | uniq | wc -l)
  first=$(cmp -l -i "$off:$off" -n "$caseBytes" "$work/x86_64.ref" "$work/aarch64.ref" | head -1 \
            | awk '{ print int(($1 - 1) / 8) }')
  at=$((off + first * 8))
  want=$(od -An -t f8 -j "$at" -N 8 "$work/x86_64.ref" | tr -d ' ')
  got=$(od -An -t f8 -j "$at" -N 8 "$work/aarch64.ref" | tr -d ' ')
  bad "case $((c + 1)): $differing of $((2 * frames)) samples differ; first at sample $first" \
      "(channel $((first / frames)), frame $((first % frames))): x86_64 $want, aarch64 $got"
done
finish
