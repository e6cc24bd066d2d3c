#!/usr/bin/env bash
# The Linux module's editor inside a real DAW: Ardour 7's GUI (Debian's ardour) on a display of our
# own (Xvfb), in a throw-away home:
#   1. the module is copied into the home's VST 2 folder and indexed with Ardour's own scanner;
#   2. a session is made with ardour7-lua: one track with the plug-in on it, and the plug-in's
#      window marked open, so that Ardour opens our editor when it loads the session;
#   3. Ardour starts on the Dummy audio backend without asking anything, loads the session and opens
#      the plug-in window; our editor must be in it, 213 x 326, drawn like the native composition;
#   4. a drag on the Attack knob (40 pixels down: 0.5 - 40 / 65 / 4) must reach Ardour, which
#      saves it in the session (Ctrl+S), and so must a value typed into the editor's text box
#      (0.25 for Level); Ardour must then quit cleanly (Ctrl+Q), closing the editor.
# Writes dist/demo/editor-ardour.png (the plug-in window as Ardour shows it). TORVO_NATIVE_TREE
# (default build/native) holds the module, torvo-x11-probe and the snapshot tool.
# The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
native=${TORVO_NATIVE_TREE:-$root/build/native}
work=$root/build/ardour-suite
so=$native/vst/Torvo-Mell.so
probe=$native/tests/x11/torvo-x11-probe
. tests/suites/lib/checks.sh
. tests/suites/lib/ardour-common.sh

for tool in ardour ardour7-lua Xvfb; do
  command -v "$tool" >/dev/null || fail_setup "missing $tool (Debian's ardour and xvfb; ./build.sh installs them)"
done
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$scanner" ] || fail_setup "missing $scanner"
[ -f "$so" ] || fail_setup "missing $so (build the native tree)"
[ -x "$probe" ] || fail_setup "missing $probe (built with the X11 test host)"

rm -rf "$work"
mkdir -p "$work/home/.lxvst" "$root/dist/demo"
ardour_home

# 1. The module, dated a little in the past (Ardour takes an index only if it is newer than the
#    module), and indexed.
cp "$so" "$HOME/.lxvst/Torvo-Mell.so"
touch -d "@$(($(date +%s) - 10))" "$HOME/.lxvst/Torvo-Mell.so"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.lxvst/Torvo-Mell.so" >"$work/scan.log" 2>&1
grep -q "Found Plugin" "$work/scan.log"
check $? "Ardour's scanner finds the plug-in: $(grep -o "Found Plugin.*" "$work/scan.log")"

ardour_settings

# 2. The session: a track with the plug-in, then its window marked open.
cat >"$work/make-session.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
local s = create_session("$work/session", "torvo", 48000)
assert(s, "no session")
local t = s:new_audio_track(1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "Torvo-Mell", ARDOUR.PluginType.LXVST, "")
assert(not p:isnil(), "Torvo-Mell is not among Ardour's plug-ins")
assert(t:add_processor_by_index(p, 0, nil, true) == 0, "the plug-in was not added")
print("ids " .. t:to_stateful():id():to_s() .. " " .. p:to_stateful():id():to_s())
s:save_state("", false, false, false, false, false)
close_session()
EOF
(cd "$work" && timeout 120 ardour7-lua make-session.lua >"$work/make-session.log" 2>&1)
read -r route processor < <(sed -nE 's/^ids ([0-9]+) ([0-9]+)$/\1 \2/p' "$work/make-session.log")
session=$work/session/torvo.ardour
[ -n "${processor:-}" ] && [ -f "$session" ]
check $? "ardour7-lua made a session with the plug-in on a track (route ${route:-?}, processor ${processor:-?})"
if [ -z "${processor:-}" ]; then
  tail -20 "$work/make-session.log"
  fail_setup "no session to open"
fi
gui=$work/session/gui.ardour
ardour_gui_snapshot "$session" "$route" "$processor" "$gui"
# The values as the snapshot Ardour opens (and saves) holds them.
saved_attack() { grep -oE 'param-1="[^"]*"' "$gui" | head -1 | sed -E 's/param-1="(.*)"/\1/'; }
level_of() { grep -oE 'param-0="[^"]*"' "$gui" | head -1 | sed -E 's/param-0="(.*)"/\1/'; }
[ "$(saved_attack)" = 0.5 ]
check $? "the plug-in starts with Attack at 0.5 ($(saved_attack))"

# 3. Ardour on a display of its own, the session's plug-in window open: our editor, exactly 213 x 326.
ardour_gui_start "$gui"
geometry=$(grep -F "${editor:-none} " "$work/windows.txt" | awk '{print $3}')
[ -n "$editor" ] && [ "$geometry" = 213x326 ]
check $? "Ardour's plug-in window holds our editor window, 213 x 326 (${editor:-not found} ${geometry:-}; the window tree is in build/ardour-suite/windows.txt)"

if [ -n "$editor" ]; then
  # 4. A drag on Attack, saved by Ardour; the picture before it against the native composition.
  ardour_gui_drag_attack gui editor-ardour.png
  snapshot=$(find "$native/tools" -type f -name torvo-editor-snapshot -perm -u+x 2>/dev/null | head -1)
  if [ -n "$snapshot" ] && "$snapshot" "$work" >/dev/null 2>&1; then
    result=$("$probe" compare "$work/editor-in-ardour.png" "$work/editor.png")
    check $? "the editor in Ardour's window vs the native composition: $result"
  else
    echo "note: no native editor composition; the pixel comparison is skipped"
  fi

  # The value entry in Ardour's window: a right click on Level opens our text box, which takes the
  # keyboard focus; "0.25" and Enter are typed into it, and Ardour saves the value.
  "$probe" click "$editor" 50 118 3
  sleep 0.5
  entry=$("$probe" children "$editor" | head -1)
  for k in 0x30 0x2e 0x32 0x35 0xff0d; do "$probe" key "$k"; done  # 0 . 2 5 Return
  sleep 0.5
  main=$("$probe" find "gui - Ardour" 5 | head -1)
  "$probe" point "$main" 700 650
  "$probe" key 0x73 ctrl  # Ctrl+S
  level=
  for _ in $(seq 50); do
    level=$(level_of)
    [ "$level" = 0.25 ] && break
    sleep 0.2
  done
  [ -n "$entry" ] && [ "$level" = 0.25 ] && [ -z "$("$probe" children "$editor")" ]
  check $? "a value typed into the editor's text box in Ardour's window: Level saved as ${level:-nothing} (text box ${entry:-not opened})"
fi
[ -n "$window" ] && ardour_gui_quit gui
echo "what Ardour logged about plug-ins and errors:"
grep -iE 'vst|plugin|torvo|error|crash|x11|xcb' "$work/ardour.log" | grep -viE 'lv2|ladspa|lua' | head -20 | sed 's/^/  /'

finish
