#!/usr/bin/env bash
# The LV2 bundle of the native tree through LV2's own tools:
#   1. the bundle holds manifest.ttl, Torvo-Mell.ttl, presets.ttl, Torvo-Mell.so, which exports
#      lv2_descriptor alone and needs no X library, and the user interface's Torvo-Mell_ui.so, which
#      exports lv2ui_descriptor alone;
#   2. the Turtle is clean: serdi reads every .ttl of the bundle without a word on stderr, and
#      sord_validate, given the schema files that lv2-dev installs, finds nothing to report;
#   3. lv2info (lilv-utils), with LV2_PATH naming a folder that holds a copy of the bundle, shows the
#      plug-in: its name, class, maker, the 16 presets, the 8 ports and the X11 user interface;
#   4. lv2apply renders a test signal through the bundle with control values on its command line
#      (it gives the plug-in no feature and runs it one frame per run()), and torvo-render renders
#      the same file through the VST 2 module of the same tree in blocks of one frame: the two
#      renders are the same, sample for sample, for several sets of values (out-of-range ones among
#      them). The signal holds a stretch of digital silence, where the output is only the effect's
#      input noise: the same there too shows that a new LV2 instance draws the noise table a new
#      VST 2 effect draws (each program starts from the same seed).
# TORVO_NATIVE_TREE (default build/native) holds the bundle, the VST 2 module and torvo-render. The
# last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
native=${TORVO_NATIVE_TREE:-$root/build/native}
work=${TORVO_SUITE_WORK:-$root/build}/lv2-suite
bundle=$native/lv2/Torvo-Mell.lv2
vst2=$native/vst/Torvo-Mell.so
render=$native/tools/render/torvo-render
uri=urn:torvo-mell:fuzz
. tests/suites/lib/checks.sh
. tests/suites/lib/lv2info-checks.sh

for tool in serdi sord_validate lv2info lv2apply perl; do
  command -v "$tool" >/dev/null || fail_setup "missing $tool (./build.sh installs serdi, sordi and lilv-utils)"
done
[ -f "$bundle/Torvo-Mell.so" ] || fail_setup "missing $bundle/Torvo-Mell.so (build torvo_lv2_plugin in the native tree)"
[ -f "$vst2" ] || fail_setup "missing $vst2 (build torvo_plugin in the native tree)"
[ -x "$render" ] || fail_setup "missing $render (build torvo-render in the native tree)"

rm -rf "$work"
mkdir -p "$work/lv2"

# ---- 1. The bundle ------------------------------------------------------------------------------
# A host's copy: the build tree keeps the link's map beside the binary (for the release checks).
cp -r "$bundle" "$work/lv2/"
rm -f "$work/lv2/Torvo-Mell.lv2/"*.map
contents=$(cd "$work/lv2/Torvo-Mell.lv2" && ls | tr '\n' ' ')
[ "$contents" = "Torvo-Mell.so Torvo-Mell.ttl Torvo-Mell_ui.so manifest.ttl presets.ttl " ]
check $? "the bundle holds manifest.ttl, Torvo-Mell.ttl, presets.ttl, Torvo-Mell.so and Torvo-Mell_ui.so (found: ${contents% })"

# The DSP binary: lv2_descriptor its only export, and no X library among what it needs, directly or
# through another library.
exports=$(nm -D --defined-only "$bundle/Torvo-Mell.so" | awk '{print $NF}' | sort | tr '\n' ' ')
[ "$exports" = "lv2_descriptor " ]
check $? "Torvo-Mell.so exports exactly lv2_descriptor (found: ${exports% })"
needed=$(readelf -d "$bundle/Torvo-Mell.so" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p' | tr '\n' ' ')
loaded=$(ldd "$bundle/Torvo-Mell.so" | awk '{print $1}' | xargs -n1 basename | tr '\n' ' ')
! grep -qE '(^| )lib(xcb|X11|Xau|Xdmcp|xcb-[a-z0-9]+)[.]so' <<<"$needed $loaded"
check $? "Torvo-Mell.so needs no X library (NEEDED: ${needed% }; ldd: ${loaded% })"
exports=$(nm -D --defined-only "$bundle/Torvo-Mell_ui.so" | awk '{print $NF}' | sort | tr '\n' ' ')
[ "$exports" = "lv2ui_descriptor " ]
check $? "Torvo-Mell_ui.so exports exactly lv2ui_descriptor (found: ${exports% })"

# ---- 2. The Turtle --------------------------------------------------------------------------------
for ttl in "$bundle"/*.ttl; do
  name=$(basename "$ttl")
  serdi -o ntriples "$ttl" >"$work/$name.nt" 2>"$work/$name.serdi.err"
  rc=$?
  [ "$rc" -eq 0 ] && [ ! -s "$work/$name.serdi.err" ] && [ -s "$work/$name.nt" ]
  check $? "serdi reads $name without a warning ($(wc -l <"$work/$name.nt") triples, exit code $rc$( [ -s "$work/$name.serdi.err" ] && echo ": $(head -3 "$work/$name.serdi.err" | tr '\n' ' ')"))"
done
mapfile -t schemas < <(dpkg -L lv2-dev 2>/dev/null | grep -E '^/usr/lib/lv2/[^/]+\.lv2/[^/]+\.ttl$' | sort)
[ "${#schemas[@]}" -gt 0 ] || mapfile -t schemas < <(find /usr/lib/lv2 -path '*/schemas.lv2/*.ttl' -o -path '*/core.lv2/*.ttl' -o -path '*/presets.lv2/*.ttl' | sort)
sord_validate "${schemas[@]}" "$bundle"/*.ttl >"$work/validate.log" 2>&1
rc=$?
summary=$(grep -E '^Found [0-9]+ errors' "$work/validate.log" | tail -1)
[ "$rc" -eq 0 ] && grep -qE '^Found 0 errors among' "$work/validate.log" \
  && [ "$(grep -cvE '^Found 0 errors among' "$work/validate.log")" -eq 0 ]
check $? "sord_validate with the ${#schemas[@]} schema files of lv2-dev reports nothing on the bundle (${summary:-no summary}, exit code $rc)"
[ "$rc" -eq 0 ] || head -20 "$work/validate.log" | sed 's/^/  /'

# ---- 3. lv2info ------------------------------------------------------------------------------------
# LV2_PATH: the copy, then the system's folder for LV2's own core vocabulary (the class names).
export LV2_PATH=$work/lv2:/usr/lib/lv2
lv2info "$uri" >"$work/lv2info.txt" 2>"$work/lv2info.err"
rc=$?
sed -n '1,12p' "$work/lv2info.txt" | sed 's/^/  /'
lv2info_checks "lv2info (LV2_PATH=build/lv2-suite/lv2)" "$work/lv2info.txt" "$work/lv2info.err" "$rc" "$work/lv2/Torvo-Mell.lv2"

# ---- 4. lv2apply against torvo-render ------------------------------------------------------------------
# The test signal: 1.5 s of stereo 32-bit float at 48000 Hz. First 0.25 s of digital silence, then a
# tone on each channel (their sum never near zero, so that the input noise of about 1e-20 never
# shows), in its last 0.5 s with peaks above full scale.
perl -e '
  my ($rate, $n) = (48000, 72000);
  my $data = "";
  for my $i (0 .. $n - 1) {
    my $t = $i / $rate;
    my ($l, $r);
    if ($i < 12000) { ($l, $r) = (0, 0); }
    else {
      my $g = $i >= 48000 ? 3 : 1;
      $l = $g * (0.3 + 0.1 * sin(2 * 3.14159265358979 * 110 * $t) + 0.04 * sin(2 * 3.14159265358979 * 733 * $t));
      $r = $g * (0.2 + 0.05 * sin(2 * 3.14159265358979 * 220 * $t));
    }
    $data .= pack("f<f<", $l, $r);
  }
  print "RIFF", pack("V", 4 + 26 + 8 + length $data), "WAVE";
  print "fmt ", pack("VvvVVvvv", 18, 3, 2, $rate, $rate * 8, 8, 32, 0);
  print "data", pack("V", length $data), $data;' >"$work/dry.wav"

# The samples of two 32-bit float WAV files compared: "frames A B differing D first F max M peak P".
compare() { perl tests/suites/lib/compare-wav.pl "$1" "$2"; }

# Sets of values: a name, then Level Attack Effect Cabinet as lv2apply's -c takes them, then as
# torvo-render's --param takes them (which refuses values outside 0..1: the plug-in limits them).
sets=(
  "defaults||"
  "0.75 0.875 1 0|0.75 0.875 1 0|0.75 0.875 1 0"
  "0.25 1 1 1|0.25 1 1 1|0.25 1 1 1"
  "effect off|0.5 0.5 0 1|0.5 0.5 0 1"
  "out of range|7.5 -3 1 1|1 0 1 1"
)
symbols_in_order=(level attack effect cabinet)
for entry in "${sets[@]}"; do
  IFS='|' read -r label values limited <<<"$entry"
  controls=()
  params=()
  i=0
  for v in $values; do
    controls+=(-c "${symbols_in_order[$i]}" "$v")
    i=$((i + 1))
  done
  i=0
  for v in $limited; do
    params+=(--param "$i=$v")
    i=$((i + 1))
  done
  tag=$(tr -c 'a-z0-9' '-' <<<"$label")
  lv2apply -i "$work/dry.wav" -o "$work/lv2-$tag.wav" "${controls[@]}" "$uri" >"$work/lv2apply-$tag.log" 2>&1
  rc=$?
  "$render" "$vst2" "$work/dry.wav" "$work/vst2-$tag.wav" "${params[@]}" --block 1 --float >"$work/render-$tag.log" 2>&1
  rc2=$?
  result=$(compare "$work/vst2-$tag.wav" "$work/lv2-$tag.wav" 2>&1)
  [ "$rc" -eq 0 ] && [ "$rc2" -eq 0 ] && grep -qE '^frames 72000 72000 differing 0 first -1 max 0 peak [0-9.]*[1-9]' <<<"$result"
  check $? "lv2apply ${controls[*]:-(no controls)} = torvo-render ${params[*]:-(no values)} --block 1, every sample ($label: $result; exit codes $rc, $rc2)"
done
# The renders are the pedal's: not the input, and the silence came out as noise, not as zeros.
result=$(compare "$work/dry.wav" "$work/lv2-defaults-.wav" 2>&1)
differing=$(awk '{print $5}' <<<"$result")
[ "${differing:-0}" -gt 120000 ]
check $? "the pedal changed the signal: the default render differs from the dry file ($result)"
perl -e 'open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>; my $p = index($d, "data");
  my @s = unpack("f<*", substr($d, $p + 8, 8 * 12000)); my $nz = grep { $_ != 0 } @s;
  my $big = grep { abs($_) > 1e-12 } @s; exit !($nz > 12000 && $big == 0)' "$work/lv2-defaults-.wav"
check $? "the silence at the start came out as the effect's input noise (not zeros, below 1e-12), and the same in both"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
