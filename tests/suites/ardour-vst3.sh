#!/usr/bin/env bash
# The Linux VST 3 bundle inside a real DAW: Ardour 7 (Debian's ardour), in a throw-away home.
#   1. The native tree's bundle is copied into ~/.vst3/ and indexed with Ardour's VST 3 scanner:
#      one class, our name, vendor, category, version and buses.
#   2. Headless, with ardour7-lua: a session with three tracks. The first makes the test signal
#      (a Lua DSP generator written below) and is bounced to a file; the other two play that file,
#      one through the VST 3 plug-in and one through the Linux VST 2 module of the same tree, with
#      the same parameters, and are bounced up to and including the plug-in. The two renders must
#      equal each other and torvo-render's VST 2 render of the same file, sample for sample.
#   3. New parameter values are set on both plug-ins and the session is saved; a fresh ardour7-lua
#      loads it: the VST 3 plug-in must come back with exactly those values and sound like the
#      VST 2 module rendered with them.
#   4. Ardour's GUI under Xvfb opens the VST 3 plug-in's window from that session: our editor must
#      be in it (dist/demo/editor-ardour-vst3.png), turn its Attack knob on a drag, and the drag
#      must reach Ardour, which saves it in the session; Ardour must then quit cleanly.
#
# Why the renders can be compared bit for bit: Ardour's own processing in front of a plug-in (the
# stages up to the track's trim) ramps its gain up from zero over a track's first few thousand
# samples and then holds exactly 1; so each track is first bounced once up to its trim, a bounce
# that stops before the plug-in, and only then through it. The pedal adds a noise of about 1e-20 at its input from a table that every reset
# refills from a process-wide seed, so two instances reset a different number of times hold
# different tables; the test signal stays between 0.15 and 0.45 on each channel, where that noise
# is far below half a unit in the last place of the summed input and so never changes a sample.
# Ardour's bounce hands the plug-ins 32-bit blocks of its own size; the pedal's samples do not
# depend on the block size.
#
# ardour7-lua now and then dies of a signal before doing anything (also without any plug-in): a
# run that died of a signal is retried, at most 3 times in all; a run that finished with a wrong
# result is not. TORVO_NATIVE_TREE (default build/native) holds the bundle, the VST 2 module,
# torvo-render and torvo-x11-probe. The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
. tests/suites/lib/ardour-common.sh
native=${TORVO_NATIVE_TREE:-$root/build/native}
work=$root/build/ardour-vst3-suite
bundle=$native/vst3/Torvo-Mell.vst3
arch=$(uname -m)-linux
vst2=$native/vst/Torvo-Mell.so
render=$native/tools/render/torvo-render
probe=$native/tests/x11/torvo-x11-probe
. tests/suites/lib/checks.sh

command -v ardour7-lua >/dev/null || fail_setup "missing ardour7-lua (Debian's ardour; ./build.sh installs it)"
scanner3=/usr/lib/ardour7/ardour-vst3-scanner
scanner2=/usr/lib/ardour7/ardour-vst-scanner
for f in "$scanner3" "$scanner2"; do [ -x "$f" ] || fail_setup "missing $f"; done
[ -f "$bundle/Contents/$arch/Torvo-Mell.so" ] || fail_setup "missing $bundle/Contents/$arch/Torvo-Mell.so (build torvo_vst3_plugin in the native tree)"
[ -f "$vst2" ] || fail_setup "missing $vst2 (build torvo_plugin in the native tree)"
[ -x "$render" ] || fail_setup "missing $render (build torvo-render in the native tree)"

version=$(sed -nE 's/^#define TORVO_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' effect/Version.h | paste -sd.)

rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/home/.lxvst" "$root/dist/demo"
ardour_home

# ---- 1. The bundle in ~/.vst3/, indexed -------------------------------------------------------
# The build tree keeps each link's map beside the module (for the release checks); a user's
# bundle holds the module alone. Everything is dated a little in the past: Ardour takes an index
# only if it is newer than what it indexed.
installed=$HOME/.vst3/Torvo-Mell.vst3
cp -r "$bundle" "$installed"
find "$installed" -name '*.map' -delete
cp "$vst2" "$HOME/.lxvst/Torvo-Mell.so"
find "$HOME/.vst3" "$HOME/.lxvst" -exec touch -h -d "@$(($(date +%s) - 10))" {} +
contents=$(cd "$installed" && find . -type f | sort | tr '\n' ' ')
[ "$contents" = "./Contents/$arch/Torvo-Mell.so " ]
check $? "the bundle in ~/.vst3 holds Contents/$arch/Torvo-Mell.so and nothing else (found: ${contents% })"

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner3" -v -f "$installed" >"$work/scan3.log" 2>&1
rc=$?
sed 's/^/  /' "$work/scan3.log" | grep -vE '^\s*$' | head -20
index=$(grep -l "bundle=\"$installed\"" "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -1)
[ "$rc" -eq 0 ] && grep -q "Found Plugin: Torvo-Mell" "$work/scan3.log" && [ -n "$index" ]
check $? "Ardour's VST 3 scanner loads the bundle and indexes it (exit code $rc, index ${index:+$(basename "$index")})"
grep -q "FactoryInfo: 'quillbarrow'" "$work/scan3.log" && grep -q "Class count: 1$" "$work/scan3.log" \
  && grep -q "Class: 0 'Torvo-Mell' 'Audio Module Class'" "$work/scan3.log"
check $? "the scanner reads the factory: vendor quillbarrow, one class 'Torvo-Mell' of category 'Audio Module Class'"
info=$(grep -o '<VST3Info [^>]*' "${index:-/dev/null}" 2>/dev/null)
ok=0
for want in 'uid="86C3D39B3BC8414C9DC6955E1DC362EC"' 'name="Torvo-Mell"' 'vendor="quillbarrow"' \
    'category="Fx|Distortion"' "version=\"$version\"" 'sdk-version="VST 3.7.14"' 'n_inputs="2"' \
    'n_outputs="2"' 'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
  grep -qF "$want" <<<"$info" || { ok=1; echo "  index lacks $want"; }
done
check $ok "Ardour's index: class id, name, vendor, sub-categories Fx|Distortion, version $version, 2 in / 2 out, no side-chain or MIDI"
# One main bus each way, stereo; no event buses.
[ "$(grep -c 'type: kMain n_busses: 1' "$work/scan3.log")" -eq 2 ] \
  && [ "$(grep -c -- '- bus: 0 count: 2' "$work/scan3.log")" -eq 2 ] \
  && [ "$(grep -c 'media: kEvent .* n_busses: 0' "$work/scan3.log")" -eq 2 ]
check $? "the scanner finds one stereo main bus each way and no event buses"

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner2" -f "$HOME/.lxvst/Torvo-Mell.so" >"$work/scan2.log" 2>&1
grep -q "Found Plugin" "$work/scan2.log" || fail_setup "Ardour's VST 2 scanner does not index $vst2 (the reference): $(tail -3 "$work/scan2.log")"

ardour_settings

# ---- 2. Headless renders ------------------------------------------------------------------------
ardour_test_signal

frames=96000  # 2 s at 48 kHz
# Parameter sets: Level, Attack, Effect, Cabinet (normalised values, exact in 32 bits). The first
# is rendered in the first run; the second is set before saving and rendered after the reload.
set_a="0.75 0.875 1 1"
set_b="0.25 0.375 1 0"

ardour_common_lua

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
local kinds = { { "VST3", ARDOUR.PluginType.VST3 }, { "VST2", ARDOUR.PluginType.LXVST } }
local tracks, plugins = {}, {}
for _, k in ipairs (kinds) do
  local t = track (k[1])
  local r = ARDOUR.RegionFactory.clone_region (dry, false, false):to_audioregion ()
  r:set_fade_in_active (false)
  r:set_fade_out_active (false)
  t:to_track ():playlist ():add_region (r, Temporal.timepos_t (0), 1, false)
  settle (t)
  local p = ARDOUR.LuaAPI.new_plugin (s, "Torvo-Mell", k[2], "")
  assert (not p:isnil (), "Torvo-Mell (" .. k[1] .. ") is not among Ardour's plug-ins")
  assert (t:add_processor_by_index (p, 0, nil, true) == 0, "the " .. k[1] .. " plug-in was not added")
  tracks[k[1]], plugins[k[1]] = t, p
end
local p3 = plugins.VST3:to_insert ():plugin (0)
print ("plugin " .. p3:name () .. "|" .. p3:maker () .. "|" .. p3:unique_id () .. "|" .. p3:parameter_count ())
print ("ids " .. tracks.VST3:to_stateful ():id ():to_s () .. " " .. plugins.VST3:to_stateful ():id ():to_s ())
print_params ("vst3-fresh", plugins.VST3)
print_params ("vst2-fresh", plugins.VST2)
for _, k in ipairs (kinds) do
  set_params (plugins[k[1]], { $(tr ' ' , <<<"$set_a") })
  bounce (tracks[k[1]], plugins[k[1]], k[1] .. "-a")
end
for _, k in ipairs (kinds) do set_params (plugins[k[1]], { $(tr ' ' , <<<"$set_b") }) end
print_params ("vst3-saved", plugins.VST3)
s:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
EOF

# reload.lua SNAPSHOT: loads that snapshot of the session, prints the VST 3 plug-in's values and
# bounces both plug-in tracks with what it restored (files VST3-SNAPSHOT, VST2-SNAPSHOT).
cat >"$work/reload.lua" <<EOF
dofile ("$work/common.lua")
local snapshot = arg[1]
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = load_session ("$work/session", snapshot)
assert (s, "the session does not load")
for _, name in ipairs ({ "VST3", "VST2" }) do
  local t = s:route_by_name (name)
  assert (not t:isnil (), "no track " .. name)
  local p = t:nth_plugin (0)
  assert (not p:isnil (), "no plug-in on " .. name)
  print_params (string.lower (name) .. "-loaded", p)
  settle (t)  -- stops at the trim: the plug-in after it is not run
  bounce (t, p, name .. "-" .. snapshot)
end
close_session ()
print ("done")
EOF


lua_run render render.lua
rc=$?
grep -E '^(file|plugin|params|ids) ' "$work/render.log" | sed 's/^/  /'
dry=$(value_of render "file dry")
v3a=$(value_of render "file VST3-a")
v2a=$(value_of render "file VST2-a")
[ "$rc" -eq 0 ] && grep -qx done "$work/render.log" && [ -f "$dry" ] && [ -f "$v3a" ] && [ -f "$v2a" ]
check $? "ardour7-lua loads the VST 3 plug-in on a track beside the VST 2 module and bounces both (exit code $rc)"
if ! grep -qx done "$work/render.log"; then
  tail -20 "$work/render.log" | sed 's/^/  /'
  finish
fi
[ "$(value_of render plugin)" = "Torvo-Mell|quillbarrow|86C3D39B3BC8414C9DC6955E1DC362EC|4" ]
check $? "Ardour's VST 3 plug-in: name, maker, class id, 4 parameters (the program list stays Ardour's own: $(value_of render plugin))"
fresh3=$(value_of render "params vst3-fresh")
fresh2=$(value_of render "params vst2-fresh")
[ -n "$fresh3" ] && [ "$fresh3" = "$fresh2" ]
check $? "a fresh VST 3 instance has the VST 2 module's parameters, names and values ($fresh3)"

# The VST 2 reference outside Ardour: torvo-render over the same file, same values.
params_for() { local i=0 v out=""; for v in $1; do out+=" --param $i=$v"; i=$((i + 1)); done; echo "$out"; }
# shellcheck disable=SC2046
"$render" "$vst2" "$dry" "$work/reference-a.wav" --float $(params_for "$set_a") >"$work/reference-a.log" 2>&1
# shellcheck disable=SC2046
"$render" "$vst2" "$dry" "$work/reference-b.wav" --float $(params_for "$set_b") >"$work/reference-b.log" 2>&1

same_samples "values $set_a: VST 3 in Ardour = VST 2 in Ardour, every sample" "$v2a" "$v3a"
same_samples "values $set_a: VST 3 in Ardour = torvo-render's VST 2 render of the same file" "$work/reference-a.wav" "$v3a"
result=$(compare "$dry" "$v3a")
differing=$(awk '{print $5}' <<<"$result")
[ "${differing:-0}" -gt $((frames * 9 / 10)) ]
check $? "the pedal did change the signal: the render differs from the dry file ($result)"
saved=$(value_of render "params vst3-saved")
params_are "$saved" "$set_b"
check $? "the VST 3 plug-in took the values set through Ardour before saving ($saved)"

# ---- 3. Reloaded in a fresh interpreter --------------------------------------------------------
# Twice: the session as Ardour saved it, and a snapshot of it without Ardour's own copy of the
# VST 3 plug-in's values (its <Port> and <Controllable> values), so that only the plug-in's state
# (getState when saving; setState and setComponentState when loading) can bring them back.
session=$work/session/torvo.ardour
read -r route processor <<<"$(value_of render ids)"
awk -v id="${processor:-none}" '
  index($0, "<Processor id=\"" id "\"") { inside = 1 }
  inside && /<Port id="[0-9]+" value=/ { next }
  inside && /<Controllable .* parameter="[0-9]+"\/>/ { next }
  /<\/Processor>/ { inside = 0 }
  { print }' "$session" >"$work/session/state-only.ardour"
removed=$(( $(wc -l <"$session") - $(wc -l <"$work/session/state-only.ardour") ))
[ "$removed" -eq 8 ] && grep -q '<chunk>' "$work/session/state-only.ardour"
check $? "state-only.ardour: the session without the VST 3 plug-in's 4 <Port> and 4 <Controllable> values, its state chunk kept ($removed lines removed)"
for snapshot in torvo state-only; do
  lua_run "reload-$snapshot" reload.lua "$snapshot"
  rc=$?
  grep -E '^(file|params) ' "$work/reload-$snapshot.log" | sed 's/^/  /'
  [ "$rc" -eq 0 ] && grep -qx done "$work/reload-$snapshot.log"
  check $? "$snapshot.ardour: a fresh ardour7-lua loads it with both plug-ins (exit code $rc)"
  grep -qx done "$work/reload-$snapshot.log" || tail -20 "$work/reload-$snapshot.log" | sed 's/^/  /'
  loaded=$(value_of "reload-$snapshot" "params vst3-loaded")
  params_are "$loaded" "$set_b"
  check $? "$snapshot.ardour: the VST 3 plug-in is back with the saved values $set_b ($loaded)"
  v3=$(value_of "reload-$snapshot" "file VST3-$snapshot")
  v2=$(value_of "reload-$snapshot" "file VST2-$snapshot")
  same_samples "$snapshot.ardour, values $set_b: VST 3 in Ardour = VST 2 in Ardour" "${v2:-/dev/null}" "${v3:-/dev/null}"
  same_samples "$snapshot.ardour, values $set_b: VST 3 in Ardour = torvo-render's VST 2 render" "$work/reference-b.wav" "${v3:-/dev/null}"
done

# ---- 4. The editor in Ardour's window -----------------------------------------------------------
# A snapshot of the session with the VST 3 plug-in's window marked open: Ardour opens our editor
# when it loads it, on a display of our own.
if ! command -v ardour >/dev/null || ! command -v Xvfb >/dev/null || [ ! -x "$probe" ]; then
  echo "skipped: the editor in Ardour's GUI (needs ardour, Xvfb and $probe)"
  finish
fi
ardour_gui_editor "$session" "the VST 3 plug-in" '<Port id="1" value="' editor-ardour-vst3.png
echo "what Ardour logged about plug-ins and errors:"
grep -iE 'vst|plugin|torvo|error|crash|x11|xcb' "$work/ardour.log" | grep -viE 'lv2|ladspa|lua' | head -20 | sed 's/^/  /'

finish
