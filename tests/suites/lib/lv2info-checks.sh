# What lv2info must show of the plug-in, for the LV2 suites (lv2.sh, lv2-aarch64.sh): sourced, never
# run. The caller defines $uri and check().
#
# lv2info_checks WHAT OUTPUT ERRORS RC BUNDLE: lv2info's output and error files and its exit code for
# the plug-in in the bundle folder BUNDLE; WHAT starts each check's text. The record (name, class,
# maker, the bundle's DSP binary), the 8 ports and 16 presets, the X11 UI in the bundle's UI binary
# (where the bundle has one), and nothing on stderr.
lv2info_checks() {
  local what=$1 out=$2 err=$3 rc=$4 bundle=$5 ports symbols presets ui
  field() { sed -nE "s/^\s*$1:\s+(.*)$/\1/p" "$out" | head -1; }
  [ "$rc" -eq 0 ] && [ "$(head -1 "$out")" = "$uri" ] && [ "$(field Name)" = Torvo-Mell ] \
    && [ "$(field Class)" = "Distortion Plugin" ] && [ "$(field Author)" = quillbarrow ] \
    && [ "$(field Binary)" = "file://$bundle/Torvo-Mell.so" ]
  check $? "$what $uri: name Torvo-Mell, class Distortion Plugin, maker quillbarrow, the bundle's binary (exit code $rc)"
  ports=$(grep -cE '^\s*Port [0-9]+:' "$out")
  symbols=$(sed -nE 's/^\s*Symbol:\s+(.*)$/\1/p' "$out" | tr '\n' ' ')
  presets=$(sed -n '/^\s*Presets:/,/^\s*$/p' "$out" | sed 1d | grep -c .)
  [ "$ports" -eq 8 ] && [ "$symbols" = "in_l in_r out_l out_r level attack effect cabinet " ] && [ "$presets" -eq 16 ]
  check $? "$what: 8 ports ($symbols) and 16 presets ($presets)"
  if [ -f "$bundle/Torvo-Mell_ui.so" ]; then
    ui=$(sed -n '/^\s*UIs:/,/^\s*Data URIs:/p' "$out")
    grep -qE "^\s*$uri:ui$" <<<"$ui" && grep -qE 'Class:\s+http://lv2plug.in/ns/extensions/ui#X11UI$' <<<"$ui" \
      && grep -qE "Binary:\s+file://$bundle/Torvo-Mell_ui.so$" <<<"$ui"
    check $? "$what: one UI, $uri:ui, an X11 UI in the bundle's Torvo-Mell_ui.so"
  fi
  ! grep -qiE 'error|warning' "$err"
  check $? "$what: nothing on stderr about the bundle ($(head -2 "$err" | tr '\n' ' '))"
}
