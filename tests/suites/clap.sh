#!/usr/bin/env bash
# The CLAP plug-in of the release tree (what dist/ ships) as a real host finds it:
#   1. the file: an ELF shared object whose only export is the data symbol clap_entry, needing only
#      the C library and libxcb (as the VST 2 module);
#   2. Qtractor's plug-in scanner (Debian's qtractor: qtractor_plugin_scan, the helper process in
#      which Qtractor loads each plug-in file it scans; it reads "CLAP:<path>" lines on stdin and
#      prints one record per plug-in: type|name|audio in:out|MIDI in:out|parameters in:out|flags|
#      path|index|id) lists it under Xvfb: one plug-in named Torvo-Mell with 2 audio inputs and 2
#      outputs, no MIDI, 4 parameters and the flags GUI (an editor), EXT (a state) and RT; the same
#      record twice when the file is scanned twice in one process (init and deinit again).
# TORVO_CLAP_MODULE names another .clap (default build/release/clap/Torvo-Mell.clap, else the
# native tree's). The work folder is build/clap-suite, under TORVO_SUITE_WORK instead of build/ when
# that is set. The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
work=${TORVO_SUITE_WORK:-$root/build}/clap-suite
module=${TORVO_CLAP_MODULE:-}
if [ -z "$module" ]; then
  module=$root/build/release/clap/Torvo-Mell.clap
  [ -f "$module" ] || module=$root/build/native/clap/Torvo-Mell.clap
fi
. tests/suites/lib/checks.sh

scanner=$(dpkg -L qtractor 2>/dev/null | grep -E '/qtractor_plugin_scan$' | head -1)
[ -n "$scanner" ] && [ -x "$scanner" ] || fail_setup "missing qtractor_plugin_scan (./build.sh installs qtractor)"
command -v xvfb-run >/dev/null || fail_setup "missing xvfb-run"
[ -f "$module" ] || fail_setup "missing $module (build torvo_clap_plugin in the release tree)"

rm -rf "$work"
mkdir -p "$work/clap"
# A host's copy: the build tree keeps the link's map beside the binary.
cp "$module" "$work/clap/Torvo-Mell.clap"
copy=$work/clap/Torvo-Mell.clap

# ---- 1. The file ----------------------------------------------------------------------------------
exports=$(nm -D --defined-only "$copy" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')
[ "$exports" = "D clap_entry " ]
check $? "exports exactly the data symbol clap_entry (found: ${exports% })"
needed=$(readelf -d "$copy" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p' | sort | tr '\n' ' ')
! grep -qvE '^(libc\.so\.6|libm\.so\.6|libxcb\.so\.1|ld-linux-x86-64\.so\.2|ld-linux-aarch64\.so\.1)$' \
  <<<"$(tr ' ' '\n' <<<"${needed% }")"
check $? "needs only the C library and libxcb (NEEDED: ${needed% })"

# ---- 2. Qtractor's scanner ------------------------------------------------------------------------
printf 'CLAP:%s\nCLAP:%s\n' "$copy" "$copy" \
  | timeout 120 xvfb-run -a "$scanner" >"$work/scan.out" 2>"$work/scan.err"
rc=$?
check $rc "qtractor_plugin_scan ran to its end (exit code $rc)"
records=$(grep -c '^CLAP|' "$work/scan.out")
[ "$records" -eq 2 ]
check $? "one record per scan of the file, two in all (found $records)"
record=$(grep -m1 '^CLAP|' "$work/scan.out")
echo "scanner: $record"
IFS='|' read -r type name audio midi params flags path index id <<<"$record"
[ "$name" = "Torvo-Mell" ]
check $? "named Torvo-Mell (found: $name)"
[ "$audio" = "2:2" ]
check $? "2 audio inputs and 2 outputs (found: $audio)"
[ "$midi" = "0:0" ]
check $? "no MIDI (found: $midi)"
[ "$params" = "4:0" ]
check $? "4 parameters (found: $params)"
grep -qE '(^|,)GUI(,|$)' <<<"$flags"
check $? "an editor: flag GUI (flags: $flags)"
grep -qE '(^|,)EXT(,|$)' <<<"$flags"
check $? "a state: flag EXT (flags: $flags)"
[ "$path" = "$copy" ] && [ "$index" = 0 ]
check $? "the record names the file and index 0 (found: $path, $index)"
[ "$(grep '^CLAP|' "$work/scan.out" | sort -u | wc -l)" -eq 1 ]
check $? "the second scan in the same process gives the same record"
if [ -s "$work/scan.err" ]; then
  echo "scanner said on stderr:"
  head -5 "$work/scan.err"
fi
finish
