#!/usr/bin/env bash
# The aarch64 LV2 bundle that ./build.sh ships (dist/Torvo-Mell-aarch64.lv2) against the x86_64 one
# (dist/Torvo-Mell.lv2), through Debian's own arm64 lilv tools under qemu-aarch64:
#   1. the bundle: the same Turtle as the x86_64 bundle (one description for every processor), the
#      DSP binary an aarch64 ELF shared object that needs only libc and libm and exports
#      lv2_descriptor alone, the UI binary (where the bundle has one) an aarch64 ELF shared object
#      that needs only libc, libm and libxcb* and exports lv2ui_descriptor alone; neither needs
#      libstdc++ or libgcc (both linked in);
#   2. Debian's arm64 lv2info (lilv-utils:arm64, which cannot be installed beside the native one:
#      ./build.sh unpacks it into .cache/arm64/lilv-utils) under qemu-aarch64 finds the plug-in in a
#      host's copy of the bundle: name, class, maker, the aarch64 binary, 8 ports and 16 presets, and
#      the X11 UI in the bundle's UI binary (where it has one);
#   3. Debian's arm64 lv2apply under qemu-aarch64 renders a test signal through the aarch64 bundle,
#      and the native lv2apply renders it through the x86_64 bundle, for several sets of control
#      values at 44100, 48000 and 96000 Hz: the two renders are identical, every sample to the bit
#      (largest difference exactly 0). The signal starts with digital silence, where the output is
#      only the effect's input noise: the same there too.
# The arm64 libraries lv2apply and lv2info need (liblilv-0-0:arm64, libsndfile1:arm64) come from
# ./build.sh through dpkg's arm64 architecture; where that failed, build.sh wrote why into
# .cache/arm64/unavailable and this suite says it skipped, with that reason.
# Bundles: TORVO_X86_64_LV2 (default dist/Torvo-Mell.lv2), TORVO_AARCH64_LV2 (default
# dist/Torvo-Mell-aarch64.lv2). The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
x86=${TORVO_X86_64_LV2:-$root/dist/Torvo-Mell.lv2}
a64=${TORVO_AARCH64_LV2:-$root/dist/Torvo-Mell-aarch64.lv2}
tools=$root/.cache/arm64/lilv-utils/usr/bin
work=${TORVO_SUITE_WORK:-$root/build}/lv2-aarch64-suite
uri=urn:torvo-mell:fuzz
. tests/suites/lib/checks.sh
. tests/suites/lib/lv2info-checks.sh

for tool in lv2apply qemu-aarch64 aarch64-linux-gnu-readelf aarch64-linux-gnu-nm perl file; do
  command -v "$tool" >/dev/null || fail_setup "missing $tool (./build.sh installs lilv-utils, qemu-user and binutils-aarch64-linux-gnu)"
done
[ -f "$x86/Torvo-Mell.so" ] || fail_setup "missing $x86/Torvo-Mell.so (./build.sh)"
[ -f "$a64/Torvo-Mell.so" ] || fail_setup "missing $a64/Torvo-Mell.so (./build.sh)"

rm -rf "$work"
mkdir -p "$work/x86_64" "$work/aarch64"
# Hosts' copies, each in a folder of its own for LV2_PATH (a build tree's bundle also holds link maps).
cp -r "$x86" "$work/x86_64/Torvo-Mell.lv2"
cp -r "$a64" "$work/aarch64/Torvo-Mell.lv2"
rm -f "$work"/*/Torvo-Mell.lv2/*.map
bundle=$work/aarch64/Torvo-Mell.lv2

# ---- 1. The bundle -------------------------------------------------------------------------------
x86_files=$(cd "$work/x86_64/Torvo-Mell.lv2" && ls | tr '\n' ' ')
a64_files=$(cd "$bundle" && ls | tr '\n' ' ')
[ "$a64_files" = "$x86_files" ] && [[ " $a64_files" == *" Torvo-Mell.so "* ]]
check $? "the aarch64 bundle holds the files of the x86_64 one (aarch64: ${a64_files% }; x86_64: ${x86_files% })"
for ttl in manifest.ttl Torvo-Mell.ttl presets.ttl; do
  cmp -s "$bundle/$ttl" "$work/x86_64/Torvo-Mell.lv2/$ttl"
  check $? "$ttl is the x86_64 bundle's, byte for byte"
done

# binary_check <file> <export> <pattern of the libraries it may need besides libc and libm>
binary_check() {
  local so=$1 export=$2 allowed=$3 name kind needed bad="" n exports
  name=$(basename "$so")
  kind=$(file -b "$so")
  grep -q 'ELF 64-bit LSB shared object, ARM aarch64' <<<"$kind"
  check $? "$name: an aarch64 ELF shared object ($(cut -d, -f1-2 <<<"$kind"))"
  needed=$(aarch64-linux-gnu-readelf -d "$so" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p' | tr '\n' ' ')
  for n in $needed; do
    [[ "$n" =~ ^lib[cm]\.so\.6$ ]] && continue
    [ -n "$allowed" ] && [[ "$n" =~ $allowed ]] && continue
    bad+=" $n"
  done
  [ -z "$bad" ] && [[ " $needed" == *" libc.so.6 "* ]]
  check $? "$name: needs only libc, libm${allowed:+ and libxcb*} (NEEDED: ${needed% }; others:${bad:- none})"
  exports=$(aarch64-linux-gnu-nm -D --defined-only "$so" | awk '{print $NF}' | sort | tr '\n' ' ')
  [ "$exports" = "$export " ]
  check $? "$name: exports exactly $export (found: ${exports% })"
}
binary_check "$bundle/Torvo-Mell.so" lv2_descriptor ""
if [ -f "$bundle/Torvo-Mell_ui.so" ]; then
  binary_check "$bundle/Torvo-Mell_ui.so" lv2ui_descriptor '^libxcb(-[a-z0-9]+)?\.so\.[0-9]+$'
elif [ -f "$work/x86_64/Torvo-Mell.lv2/Torvo-Mell_ui.so" ]; then
  check 1 "the aarch64 bundle has a UI binary as the x86_64 one has"
fi

# ---- 2 and 3 need the arm64 lilv tools ---------------------------------------------------------------
if [ ! -x "$tools/lv2apply" ] || [ ! -x "$tools/lv2info" ]; then
  if [ -f "$root/.cache/arm64/unavailable" ]; then
    echo "skipped: the arm64 lv2info and lv2apply ($(head -1 "$root/.cache/arm64/unavailable"))"
    finish
  fi
  fail_setup "missing $tools/lv2apply (./build.sh unpacks lilv-utils:arm64 there)"
fi
# The arm64 programs with the arm64 multiarch libraries (/lib/ld-linux-aarch64.so.1,
# /usr/lib/aarch64-linux-gnu) of the machine's own root.
arm64() { qemu-aarch64 -L / "$@"; }

# ---- 2. lv2info ----------------------------------------------------------------------------------------
LV2_PATH=$work/aarch64:/usr/lib/lv2 arm64 "$tools/lv2info" "$uri" >"$work/lv2info.txt" 2>"$work/lv2info.err"
rc=$?
lv2info_checks "arm64 lv2info under qemu-aarch64" "$work/lv2info.txt" "$work/lv2info.err" "$rc" "$bundle"

# ---- 3. lv2apply: aarch64 under qemu against x86_64 ---------------------------------------------------
# dry <rate> <file>: 1.5 s of stereo 32-bit float. A quarter second of digital silence, then a tone on
# each channel (their sum never near zero), in its last half second with peaks above full scale.
dry() {
  perl -e '
    my $rate = $ARGV[0];
    my $n = int(1.5 * $rate);
    my $data = "";
    for my $i (0 .. $n - 1) {
      my $t = $i / $rate;
      my ($l, $r) = (0, 0);
      if ($i >= $rate / 4) {
        my $g = $i >= $rate ? 3 : 1;
        $l = $g * (0.3 + 0.1 * sin(2 * 3.14159265358979 * 110 * $t) + 0.04 * sin(2 * 3.14159265358979 * 733 * $t));
        $r = $g * (0.2 + 0.05 * sin(2 * 3.14159265358979 * 220 * $t));
      }
      $data .= pack("f<f<", $l, $r);
    }
    print "RIFF", pack("V", 4 + 26 + 8 + length $data), "WAVE";
    print "fmt ", pack("VvvVVvvv", 18, 3, 2, $rate, $rate * 8, 8, 32, 0);
    print "data", pack("V", length $data), $data;' "$1" >"$2"
}
# A name, the rate, then Level Attack Effect Cabinet as lv2apply's -c takes them (empty: the defaults).
sets=(
  "defaults|48000|"
  "level 0.75, attack 0.875, cabinet off|44100|0.75 0.875 1 0"
  "level 0.25, attack 1|96000|0.25 1 1 1"
  "attack 0|48000|0.5 0 1 1"
  "effect off|44100|0.5 0.5 0 1"
  "out of range|48000|7.5 -3 1 1"
)
symbols_in_order=(level attack effect cabinet)
start=$SECONDS
for entry in "${sets[@]}"; do
  IFS='|' read -r label rate values <<<"$entry"
  [ -f "$work/dry-$rate.wav" ] || dry "$rate" "$work/dry-$rate.wav"
  controls=()
  i=0
  for v in $values; do
    controls+=(-c "${symbols_in_order[$i]}" "$v")
    i=$((i + 1))
  done
  tag=$(tr -c 'a-z0-9\n' '-' <<<"$label")
  LV2_PATH=$work/x86_64:/usr/lib/lv2 lv2apply -i "$work/dry-$rate.wav" -o "$work/x86_64-$tag.wav" \
    "${controls[@]}" "$uri" >"$work/x86_64-$tag.log" 2>&1
  rc=$?
  t0=$SECONDS
  LV2_PATH=$work/aarch64:/usr/lib/lv2 arm64 "$tools/lv2apply" -i "$work/dry-$rate.wav" -o "$work/aarch64-$tag.wav" \
    "${controls[@]}" "$uri" >"$work/aarch64-$tag.log" 2>&1
  rc2=$?
  result=$(perl tests/suites/lib/compare-wav.pl "$work/x86_64-$tag.wav" "$work/aarch64-$tag.wav" 2>&1)
  frames=$((rate * 3 / 2))
  max=$(sed -nE 's/.* max ([^ ]+) .*/\1/p' <<<"$result")
  [ "$rc" -eq 0 ] && [ "$rc2" -eq 0 ] \
    && grep -qE "^frames $frames $frames differing 0 first -1 max 0 peak [0-9.]*[1-9]" <<<"$result"
  check $? "$label at $rate Hz: aarch64 (qemu, $((SECONDS - t0)) s) = x86_64, every sample to the bit, largest difference ${max:-?} ($result; exit codes $rc, $rc2)"
done
# The renders are the pedal's: the silence came out as the effect's input noise (not zeros, below
# 1e-12), identical above.
perl -e 'open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>; my $p = index($d, "data");
  my @s = unpack("f<*", substr($d, $p + 8, 8 * 12000)); my $nz = grep { $_ != 0 } @s;
  my $big = grep { abs($_) > 1e-12 } @s; exit !($nz > 12000 && $big == 0)' "$work/aarch64-defaults.wav"
check $? "the aarch64 render's silent start is the effect's input noise (not zeros, below 1e-12), the x86_64 render's to the bit"
echo "the aarch64 renders under qemu-aarch64 took $((SECONDS - start)) s with the native ones"
finish
