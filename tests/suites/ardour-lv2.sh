#!/usr/bin/env bash
# The LV2 bundle inside a real DAW: Ardour 7 (Debian's ardour), headless with ardour7-lua, in a
# throw-away home.
#   1. The native tree's bundle is copied into ~/.lv2/ (where LV2 hosts look), the VST 2 module into
#      Ardour's VST 2 folder as the reference.
#   2. A session with three tracks: the first makes the test signal (the Lua generator of
#      lib/ardour-common.sh) and is bounced to a file; the other two play that file, one through the
#      LV2 plug-in, made by its URI, and one through the VST 2 module, with the same values, and are
#      bounced up to and including the plug-in. The two renders must equal each other and
#      torvo-render's VST 2 render of the same file, sample for sample. Ardour must see the plug-in's
#      name, maker, its four controls with the VST 2 module's values, and its sixteen presets; the
#      first preset loaded through Ardour must give its program's values and the VST 2 module's
#      sound with them.
#   3. New values are set on both plug-ins and the session is saved; a fresh ardour7-lua loads it:
#      the LV2 plug-in must come back with exactly those values (its control ports are its state)
#      and sound like the VST 2 module rendered with them.
#   4. Ardour's GUI (under an Xvfb of our own) opens the saved session with the LV2 plug-in's window
#      marked open: the window must hold our UI (the editor made by the UI binary in Ardour's
#      ui:parent), whose Attack knob, dragged, turns on screen and reaches Ardour (saved with the
#      session).
#
# Why the renders compare bit for bit: see ardour-vst3.sh (each track is first bounced up to its
# trim, and the signal stays where the pedal's input noise never changes a sample).
# A run of ardour7-lua that died of a signal is retried, at most 3 times in all; a run that finished
# with a wrong result is not. TORVO_NATIVE_TREE (default build/native) holds the bundle, the VST 2
# module and torvo-render. The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
. tests/suites/lib/ardour-common.sh
native=${TORVO_NATIVE_TREE:-$root/build/native}
work=${TORVO_SUITE_WORK:-$root/build}/ardour-lv2-suite
bundle=$native/lv2/Torvo-Mell.lv2
vst2=$native/vst/Torvo-Mell.so
render=$native/tools/render/torvo-render
probe=$native/tests/x11/torvo-x11-probe
uri=urn:torvo-mell:fuzz
. tests/suites/lib/checks.sh

command -v ardour7-lua >/dev/null || fail_setup "missing ardour7-lua (Debian's ardour; ./build.sh installs it)"
scanner2=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$scanner2" ] || fail_setup "missing $scanner2"
[ -f "$bundle/Torvo-Mell.so" ] || fail_setup "missing $bundle/Torvo-Mell.so (build torvo_lv2_plugin in the native tree)"
[ -f "$vst2" ] || fail_setup "missing $vst2 (build torvo_plugin in the native tree)"
[ -x "$render" ] || fail_setup "missing $render (build torvo-render in the native tree)"

rm -rf "$work"
mkdir -p "$work/home/.lv2" "$work/home/.lxvst"
ardour_home
# Ardour finds LV2 plug-ins through lilv, in the folders LV2_PATH names: the user's own and the
# system's (LV2's core vocabulary is there).
export LV2_PATH=$HOME/.lv2:/usr/lib/lv2

# ---- 1. The bundle in ~/.lv2/ -------------------------------------------------------------------
cp -r "$bundle" "$HOME/.lv2/"
rm -f "$HOME/.lv2/Torvo-Mell.lv2/"*.map
cp "$vst2" "$HOME/.lxvst/Torvo-Mell.so"
find "$HOME/.lv2" "$HOME/.lxvst" -exec touch -h -d "@$(($(date +%s) - 10))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner2" -f "$HOME/.lxvst/Torvo-Mell.so" >"$work/scan2.log" 2>&1
grep -q "Found Plugin" "$work/scan2.log" || fail_setup "Ardour's VST 2 scanner does not index $vst2 (the reference): $(tail -3 "$work/scan2.log")"
ardour_settings

# ---- 2. Headless renders ------------------------------------------------------------------------
frames=96000  # 2 s at 48 kHz
ardour_test_signal
ardour_common_lua
# Parameter sets: Level, Attack, Effect, Cabinet (normalised values, exact in 32 bits). The first
# is rendered in the first run; the second is set before saving and rendered after the reload.
set_a="0.75 0.875 1 1"
set_b="0.25 0.375 1 0"

cat >"$work/render.lua" <<EOF
dofile ("$work/common.lua")
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = create_session ("$work/session", "torvo", 48000)
assert (s, "no session")
local function track (name)
  return s:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end
local sig = track ("Signal")
local gen = ARDOUR.LuaAPI.new_luaproc (s, "Torvo Test Signal")
assert (not gen:isnil (), "no test signal generator")
assert (sig:add_processor_by_index (gen, 0, nil, true) == 0, "the generator was not added")
local dry = sig:to_track ():bounce_range (0, frames, ARDOUR.InterThreadInfo (), gen, true, "dry")
print ("file dry " .. dry:source (0):to_filesource ():path ())
local kinds = { { "LV2", "$uri", ARDOUR.PluginType.LV2 }, { "VST2", "Torvo-Mell", ARDOUR.PluginType.LXVST } }
local tracks, plugins = {}, {}
for _, k in ipairs (kinds) do
  local t = track (k[1])
  local r = ARDOUR.RegionFactory.clone_region (dry, false, false):to_audioregion ()
  r:set_fade_in_active (false)
  r:set_fade_out_active (false)
  t:to_track ():playlist ():add_region (r, Temporal.timepos_t (0), 1, false)
  settle (t)
  local p = ARDOUR.LuaAPI.new_plugin (s, k[2], k[3], "")
  assert (not p:isnil (), k[2] .. " (" .. k[1] .. ") is not among Ardour's plug-ins")
  assert (t:add_processor_by_index (p, 0, nil, true) == 0, "the " .. k[1] .. " plug-in was not added")
  tracks[k[1]], plugins[k[1]] = t, p
end
local lv2 = plugins.LV2:to_insert ():plugin (0)
local controls = 0
for i = 0, lv2:parameter_count () - 1 do
  if lv2:parameter_is_control (i) and lv2:parameter_is_input (i) then controls = controls + 1 end
end
print ("plugin " .. lv2:name () .. "|" .. lv2:maker () .. "|" .. lv2:unique_id () .. "|" .. controls)
print_params ("lv2-fresh", plugins.LV2)
print_params ("vst2-fresh", plugins.VST2)
-- The presets as Ardour lists them: URI and label.
local listed = {}
for pr in lv2:get_info ():get_presets (false):iter () do listed[#listed + 1] = pr.uri .. "=" .. pr.label end
table.sort (listed)
print ("presets " .. #listed .. " " .. table.concat (listed, " "))
for _, k in ipairs (kinds) do
  set_params (plugins[k[1]], { $(tr ' ' , <<<"$set_a") })
  bounce (tracks[k[1]], plugins[k[1]], k[1] .. "-a")
end
-- The first preset loaded through Ardour; the VST 2 module given the first program's values (the
-- user guide's table) beside it. Both plug-ins carry on from the bounce before, and the engine runs
-- them between bounces, for as long as it takes, with what each holds then: until both hold the
-- new values, their filters' memories part a little. One bounce with the new values on both first,
-- so that the compared one starts from the same memory in both.
assert (lv2:load_preset (lv2:preset_by_uri ("$uri:preset:1")), "preset 1 not loaded")
print_params ("lv2-preset1", plugins.LV2)
set_params (plugins.VST2, { 1, 0.5, 1, 1 })
for _, k in ipairs (kinds) do bounce (tracks[k[1]], plugins[k[1]], k[1] .. "-preset1-first") end
for _, k in ipairs (kinds) do bounce (tracks[k[1]], plugins[k[1]], k[1] .. "-preset1") end
for _, k in ipairs (kinds) do set_params (plugins[k[1]], { $(tr ' ' , <<<"$set_b") }) end
print_params ("lv2-saved", plugins.LV2)
print ("ids " .. tracks.LV2:to_stateful ():id ():to_s () .. " " .. plugins.LV2:to_stateful ():id ():to_s ())
s:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
EOF

cat >"$work/reload.lua" <<EOF
dofile ("$work/common.lua")
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = load_session ("$work/session", "torvo")
assert (s, "the session does not load")
for _, name in ipairs ({ "LV2", "VST2" }) do
  local t = s:route_by_name (name)
  assert (not t:isnil (), "no track " .. name)
  local p = t:nth_plugin (0)
  assert (not p:isnil (), "no plug-in on " .. name)
  print_params (string.lower (name) .. "-loaded", p)
  settle (t)
  bounce (t, p, name .. "-b")
end
close_session ()
print ("done")
EOF

lua_run render render.lua
rc=$?
grep -E '^(file|plugin|params|ids|presets) ' "$work/render.log" | cut -c1-200 | sed 's/^/  /'
dry=$(value_of render "file dry")
la=$(value_of render "file LV2-a")
va=$(value_of render "file VST2-a")
[ "$rc" -eq 0 ] && grep -qx done "$work/render.log" && [ -f "$dry" ] && [ -f "$la" ] && [ -f "$va" ]
check $? "ardour7-lua makes the LV2 plug-in by its URI $uri on a track beside the VST 2 module and bounces both (exit code $rc)"
if ! grep -qx done "$work/render.log"; then
  tail -20 "$work/render.log" | sed 's/^/  /'
  finish
fi
[ "$(value_of render plugin)" = "Torvo-Mell|quillbarrow|$uri|4" ]
check $? "Ardour's LV2 plug-in: name, maker, URI, 4 control inputs ($(value_of render plugin))"
fresh_lv2=$(value_of render "params lv2-fresh")
fresh_vst2=$(value_of render "params vst2-fresh")
[ -n "$fresh_lv2" ] && [ "$fresh_lv2" = "$fresh_vst2" ]
check $? "a fresh LV2 instance has the VST 2 module's parameters, names and values ($fresh_lv2)"
expected_presets=$(for i in $(seq 16); do echo "$uri:preset:$i=Init"; done | LC_ALL=C sort | tr '\n' ' ')
got_presets=$(value_of render presets)
# Lua's table.sort orders as C's strcmp does.
[ "${got_presets%% *}" = 16 ] && [ "${got_presets#* } " = "$expected_presets" ]
check $? "Ardour lists the 16 presets by URI and label (${got_presets:0:120}...)"

params_for() { local i=0 v out=""; for v in $1; do out+=" --param $i=$v"; i=$((i + 1)); done; echo "$out"; }
# shellcheck disable=SC2046
"$render" "$vst2" "$dry" "$work/reference-a.wav" --float $(params_for "$set_a") >"$work/reference-a.log" 2>&1
# shellcheck disable=SC2046
"$render" "$vst2" "$dry" "$work/reference-b.wav" --float $(params_for "$set_b") >"$work/reference-b.log" 2>&1

same_samples "values $set_a: LV2 in Ardour = VST 2 in Ardour, every sample" "$va" "$la"
same_samples "values $set_a: LV2 in Ardour = torvo-render's VST 2 render of the same file" "$work/reference-a.wav" "$la"
result=$(compare "$dry" "$la")
differing=$(awk '{print $5}' <<<"$result")
[ "${differing:-0}" -gt $((frames * 9 / 10)) ]
check $? "the pedal did change the signal: the render differs from the dry file ($result)"
preset=$(value_of render "params lv2-preset1")
params_are "$preset" "1 0.5 1 1"
check $? "preset 1 loaded through Ardour gives the first program's values 1 0.5 1 1 ($preset)"
same_samples "preset 1 in Ardour = the VST 2 module with the first program's values in Ardour" \
  "$(value_of render "file VST2-preset1")" "$(value_of render "file LV2-preset1")"
saved=$(value_of render "params lv2-saved")
params_are "$saved" "$set_b"
check $? "the LV2 plug-in took the values set through Ardour before saving ($saved)"

# ---- 3. Reloaded in a fresh interpreter --------------------------------------------------------
lua_run reload reload.lua
rc=$?
grep -E '^(file|params) ' "$work/reload.log" | sed 's/^/  /'
[ "$rc" -eq 0 ] && grep -qx done "$work/reload.log"
check $? "a fresh ardour7-lua loads the saved session with both plug-ins (exit code $rc)"
grep -qx done "$work/reload.log" || tail -20 "$work/reload.log" | sed 's/^/  /'
loaded=$(value_of reload "params lv2-loaded")
params_are "$loaded" "$set_b"
check $? "the LV2 plug-in is back with the saved values $set_b ($loaded)"
same_samples "after the reload, values $set_b: LV2 in Ardour = VST 2 in Ardour" "$(value_of reload "file VST2-b")" \
  "$(value_of reload "file LV2-b")"
same_samples "after the reload, values $set_b: LV2 in Ardour = torvo-render's VST 2 render" "$work/reference-b.wav" \
  "$(value_of reload "file LV2-b")"
echo "what Ardour logged about the plug-ins and errors:"
grep -ihE 'lv2|torvo|error|crash' "$work/render.log" "$work/reload.log" | grep -vE '^(file|params|plugin|presets|ids) ' \
  | head -10 | sed 's/^/  /'

# ---- 4. The UI in Ardour's window ----------------------------------------------------------------
if ! command -v ardour >/dev/null || ! command -v Xvfb >/dev/null || [ ! -x "$probe" ]; then
  echo "skipped: the UI in Ardour's GUI (needs ardour, Xvfb and $probe)"
  finish
fi
read -r route processor <<<"$(value_of render ids)"
ardour_gui_editor "$work/session/torvo.ardour" "the LV2 plug-in" '<Port symbol="attack" value="' editor-ardour-lv2.png
echo "what Ardour's GUI logged about the UI and errors:"
grep -iE 'lv2|suil|plugin|torvo|error|crash|x11|xcb' "$work/ardour.log" | grep -viE 'ladspa|lua' | head -20 | sed 's/^/  /'

finish
