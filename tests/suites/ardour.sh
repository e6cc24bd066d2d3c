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
passed=0
failed=0

check() {  # check STATUS TEXT
  if [ "$1" -eq 0 ]; then passed=$((passed + 1)); echo "ok: $2"; else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
fail_setup() {
  echo "$1"
  echo "0 passed, 1 failed"
  exit 1
}

for tool in ardour ardour7-lua Xvfb; do
  command -v "$tool" >/dev/null || fail_setup "missing $tool (Debian's ardour and xvfb; ./build.sh installs them)"
done
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$scanner" ] || fail_setup "missing $scanner"
[ -f "$so" ] || fail_setup "missing $so (build the native tree)"
[ -x "$probe" ] || fail_setup "missing $probe (built with the X11 test host)"

rm -rf "$work"
mkdir -p "$work/home/.lxvst" "$root/dist/demo"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share
unset XDG_RUNTIME_DIR
config=$XDG_CONFIG_HOME/ardour7
mkdir -p "$config"

xvfb_pid=
ardour_pid=
cleanup() {
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# 1. The module, dated a little in the past (Ardour takes an index only if it is newer than the
#    module), and indexed.
cp "$so" "$HOME/.lxvst/Torvo-Mell.so"
touch -d "@$(($(date +%s) - 10))" "$HOME/.lxvst/Torvo-Mell.so"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.lxvst/Torvo-Mell.so" >"$work/scan.log" 2>&1
grep -q "Found Plugin" "$work/scan.log"
check $? "Ardour's scanner finds the plug-in: $(grep -o "Found Plugin.*" "$work/scan.log")"

# Ardour's settings: our VST 2 folder, the Dummy backend shown and started without asking, and the
# first-run wizard skipped.
cat >"$config/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-lxvst" value="$HOME/.lxvst"/>
    <Option name="use-lxvst" value="1"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
touch "$config/.a7"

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
  echo "$passed passed, $((failed + 1)) failed"
  exit 1
fi
attack_of() { grep -oE 'param-1="[^"]*"' "$session" | head -1 | sed -E 's/param-1="(.*)"/\1/'; }
attack_before=$(attack_of)
# Without the engine hints of the Lua interpreter's engine, Ardour has no device change to warn of.
sed -i '/<EngineHints /d' "$session"
sed -i "s|</Session>|<Extra><UI><Window name=\"P-$route-$processor\" visible=\"1\" x-off=\"0\" y-off=\"0\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/></UI></Extra>\n</Session>|" "$session"

# 3. Ardour on a display of its own.
display_number=$((600 + $$ % 300))
export DISPLAY=:$display_number
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do "$probe" tree root >/dev/null 2>&1 && break; sleep 0.1; done
start=$SECONDS
(cd "$work" && exec ardour -n -a "$session" >"$work/ardour.log" 2>&1) &
ardour_pid=$!
window=$("$probe" find "Torvo-Mell (by" 90 | head -1)
"$probe" shot root "$work/screen.png"
echo "Ardour opened the plug-in window after $((SECONDS - start)) s: ${window:-none}"
editor=
if [ -n "$window" ]; then
  for _ in $(seq 50); do
    editor=$("$probe" tree "$window" | awk '$3 == "213x326" {print $1; exit}')
    [ -n "$editor" ] && break
    sleep 0.2
  done
fi
"$probe" tree root >"$work/windows.txt" 2>&1
[ -n "$editor" ]
check $? "Ardour's plug-in window holds our editor window, 213 x 326 (${editor:-not found}; the window tree is in build/ardour-suite/windows.txt)"

if [ -n "$editor" ]; then
  sleep 1  # a few of the host's idle calls: the editor has drawn itself
  "$probe" shot "$window" "$root/dist/demo/editor-ardour.png" && echo "editor picture: dist/demo/editor-ardour.png"
  "$probe" shot "$editor" "$work/editor-in-ardour.png"
  snapshot=$(find "$native/tools" -type f -name torvo-editor-snapshot -perm -u+x 2>/dev/null | head -1)
  if [ -n "$snapshot" ] && "$snapshot" "$work" >/dev/null 2>&1; then
    result=$("$probe" compare "$work/editor-in-ardour.png" "$work/editor.png")
    check $? "the editor in Ardour's window vs the native composition: $result"
  else
    echo "note: no native editor composition; the pixel comparison is skipped"
  fi

  # 4. A drag on Attack, saved by Ardour.
  "$probe" drag "$editor" 147 118 0 40 8
  sleep 1
  "$probe" shot "$editor" "$work/editor-after-drag.png"
  ! "$probe" compare "$work/editor-in-ardour.png" "$work/editor-after-drag.png" >/dev/null
  check $? "the knob turned on screen after the drag"
  main=$("$probe" find "torvo - Ardour" 5 | head -1)
  "$probe" point "$main" 700 650
  "$probe" key 0x73 ctrl  # Ctrl+S
  attack=$attack_before
  for _ in $(seq 50); do
    attack=$(attack_of)
    [ "$attack" != "$attack_before" ] && break
    sleep 0.2
  done
  awk -v v="${attack:-nan}" 'BEGIN { e = 0.5 - 40 / 65 / 4; exit !(v + 0 == v && (v - e < 1e-6 && e - v < 1e-6)) }'
  check $? "the drag reached Ardour: Attack saved in the session as ${attack:-nothing} (${attack_before:-none} before; 0.5 - 40 / 260 expected)"

  # The value entry in Ardour's window: a right click on Level opens our text box, which takes the
  # keyboard focus; "0.25" and Enter are typed into it, and Ardour saves the value.
  level_of() { grep -oE 'param-0="[^"]*"' "$session" | head -1 | sed -E 's/param-0="(.*)"/\1/'; }
  "$probe" click "$editor" 50 118 3
  sleep 0.5
  entry=$("$probe" children "$editor" | head -1)
  for k in 0x30 0x2e 0x32 0x35 0xff0d; do "$probe" key "$k"; done  # 0 . 2 5 Return
  sleep 0.5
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

  "$probe" point "$main" 700 650
  "$probe" key 0x71 ctrl  # Ctrl+Q
fi
for _ in $(seq 100); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$ardour_pid" 2>/dev/null; then
  check 1 "Ardour quits when asked (it did not within 20 s)"
else
  wait "$ardour_pid"
  rc=$?
  ardour_pid=
  [ "$rc" -eq 0 ]
  check $? "Ardour closed the editor and quit cleanly (exit code $rc)"
fi
echo "what Ardour logged about plug-ins and errors:"
grep -iE 'vst|plugin|torvo|error|crash|x11|xcb' "$work/ardour.log" | grep -viE 'lv2|ladspa|lua' | head -20 | sed 's/^/  /'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
