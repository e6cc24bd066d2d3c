# Pieces the Ardour suites share (ardour-vst3.sh, ardour-lv2.sh): sourced, never run.
#
# ardour_home            a throw-away home under $work for Ardour: HOME and the XDG folders,
#                        $config (Ardour's settings folder) with its scripts folder.
# ardour_settings        Ardour's settings there: the VST 2 and VST 3 plug-ins on (the VST 2 folder
#                        $HOME/.lxvst), the Dummy backend started without asking, the first-run
#                        wizard skipped (LV2 plug-ins are always on).
# ardour_test_signal     the test signal generator (a Lua DSP script, "Torvo Test Signal").
# ardour_common_lua      $work/common.lua for ardour7-lua runs: processor, settle, bounce,
#                        set_params, print_params ($frames frames).
# lua_run, value_of, compare, same_samples, params_are: see each below.
# ardour_gui_snapshot, ardour_gui_start, ardour_gui_drag_attack, ardour_gui_quit, ardour_gui_editor:
#                        the plug-in's window in Ardour's GUI under an Xvfb of its own (see each
#                        below; they need $probe, the X11 probe, and $root).
# The caller defines $work, $frames and check().

ardour_home() {
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share
  unset XDG_RUNTIME_DIR
  config=$XDG_CONFIG_HOME/ardour7
  mkdir -p "$config/scripts"
}

# Ardour's settings: both plug-in kinds on, the Dummy backend shown and started without asking,
# the first-run wizard skipped.
ardour_settings() {
  cat >"$config/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-lxvst" value="$HOME/.lxvst"/>
    <Option name="use-lxvst" value="1"/>
    <Option name="use-vst3" value="1"/>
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
}

# The test signal, the same on both channels: a 110 Hz tone swelling at 1.5 Hz, with 733 Hz and
# 5200 Hz partials, around 0.3 (0.152 .. 0.448).
ardour_test_signal() {
  cat >"$config/scripts/torvo-test-signal.lua" <<'EOF'
ardour { ["type"] = "dsp", name = "Torvo Test Signal", category = "Utility", license = "MIT",
  author = "Torvo-Mell developers", description = "The test signal of the Ardour suite" }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
local rate = 48000
local n = 0
function dsp_init (r) rate = r end
function dsp_run (ins, outs, n_samples)
  local left, right = outs[1]:array (), outs[2]:array ()
  for i = 1, n_samples do
    local t = n / rate
    local v = 0.3 + 0.1 * math.sin (2 * math.pi * 110 * t) * (0.6 + 0.4 * math.sin (2 * math.pi * 1.5 * t))
      + 0.04 * math.sin (2 * math.pi * 733 * t) + 0.008 * math.sin (2 * math.pi * 5200 * t)
    left[i] = v
    right[i] = v
    n = n + 1
  end
end
EOF
}

# What both Lua runs share: finding tracks and processors, the bounces.
ardour_common_lua() {
  cat >"$work/common.lua" <<EOF
frames = $frames
function processor (t, name)
  local i = 0
  while not t:nth_processor (i):isnil () do
    if t:nth_processor (i):display_name () == name then return t:nth_processor (i) end
    i = i + 1
  end
  error ("no processor " .. name .. " on " .. t:name ())
end
-- The processors in front of the plug-ins ramp up from silence in a track's first blocks: one bounce
-- up to the trim leaves them at exactly 1.
function settle (t)
  t:to_track ():bounce_range (0, frames, ARDOUR.InterThreadInfo (), processor (t, "Trim"), true, t:name () .. "-settle")
end
function bounce (t, p, name)
  local r = t:to_track ():bounce_range (0, frames, ARDOUR.InterThreadInfo (), p, true, name)
  assert (r and not r:isnil (), "no bounce of " .. t:name ())
  print ("file " .. name .. " " .. r:source (0):to_filesource ():path ())
end
function set_params (p, values)
  for i, v in ipairs (values) do
    assert (ARDOUR.LuaAPI.set_processor_param (p, i - 1, v), "parameter " .. (i - 1) .. " not set")
  end
end
-- The plug-in's control inputs in order (an LV2 plug-in's parameters are all its ports).
function print_params (label, p)
  local pl = p:to_insert ():plugin (0)
  local line = {}
  for i = 0, pl:parameter_count () - 1 do
    if pl:parameter_is_control (i) and pl:parameter_is_input (i) then
      line[#line + 1] = string.format ("%s=%.17g", pl:parameter_label (i), ARDOUR.LuaAPI.get_processor_param (p, #line))
    end
  end
  print ("params " .. label .. " " .. table.concat (line, " "))
end
EOF
}

# Compares two 32-bit float WAV files sample for sample (the first channel).


# lua_run NAME ARGS...: ardour7-lua in the work folder, its output in NAME.log; a run that died of
# a signal is retried (3 runs at most).
lua_run() {
  local name=$1 rc attempt
  shift
  for attempt in 1 2 3; do
    (cd "$work" && timeout 300 ardour7-lua "$@" >"$work/$name.log" 2>&1)
    rc=$?
    if [ "$rc" -gt 128 ] && [ "$rc" -ne 124 ] && [ "$attempt" -lt 3 ]; then
      echo "  ardour7-lua ($name) died of signal $((rc - 128)); running it again"
      [ "$name" = render ] && rm -rf "$work/session"
      continue
    fi
    return "$rc"
  done
}
value_of() {  # value_of LOG KEY: the value printed as "KEY value"
  sed -nE "s/^$2 (.*)$/\1/p" "$work/$1.log" | tail -1
}
compare() {  # compare A B: the comparison line of lib/compare-wav.pl
  perl tests/suites/lib/compare-wav.pl "$1" "$2" 2>&1
}
# same_samples TEXT A B: B must equal A bit for bit, all frames, and be a real signal.
same_samples() {
  local text=$1 result
  result=$(compare "$2" "$3")
  grep -qE "^frames $frames $frames differing 0 first -1 max 0 peak 0\.[0-9]*[1-9]" <<<"$result" \
    && ! grep -q 'peak 0.0000' <<<"$result"
  check $? "$text ($result)"
}
# params_are LINE VALUES: the printed parameter values are exactly VALUES (Level Attack Effect Cabinet)
params_are() {
  local got
  got=$(sed -E 's/[A-Za-z]+=//g' <<<"$1" | awk '{ for (i = 1; i <= NF; i++) printf "%s%.9g", (i > 1 ? " " : ""), $i }')
  [ "$got" = "$2" ]
}

# ---- Ardour's GUI ----------------------------------------------------------------------------------
xvfb_pid=
ardour_pid=
ardour_cleanup() {
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap ardour_cleanup EXIT

# ardour_gui_snapshot SESSION ROUTE PROCESSOR OUT: a copy of the session file with the window of
# the plug-in (PROCESSOR on ROUTE) marked open, with the plug-in's own editor: Ardour opens it when
# it loads the session.
ardour_gui_snapshot() {
  sed -e '/<EngineHints /d' \
    -e "s|</Session>|<Extra><UI><Window name=\"P-$2-$3\" visible=\"1\" x-off=\"0\" y-off=\"0\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/></UI></Extra>\n</Session>|" \
    "$1" >"$4"
}

# ardour_gui_start SNAPSHOT: an Xvfb on a display number no other X server holds, and Ardour's GUI
# with the snapshot on it. Sets $window to Ardour's window for the plug-in (found by its title,
# 90 s at most; empty when none) and $editor to our editor inside it: the window another X client
# made (the editor's own connection), 326 high and at least 213 wide. Ardour's embedding socket
# adopts the first window made inside it and stretches it to its own width, which the row of
# buttons above it sets; the pedal is drawn at its left. The window tree is in $work/windows.txt.
ardour_gui_start() {
  local number=$((300 + $$ % 300)) start id size w
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
  export DISPLAY=:$number
  Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do "$probe" tree root >/dev/null 2>&1 && break; sleep 0.1; done
  start=$SECONDS
  (cd "$work" && exec ardour -n -a "$1" >"$work/ardour.log" 2>&1) &
  ardour_pid=$!
  window=$("$probe" find "Torvo-Mell (by" 90 | head -1)
  "$probe" shot root "$work/screen.png"
  echo "  Ardour opened the plug-in window after $((SECONDS - start)) s: ${window:-none}"
  editor=
  if [ -n "$window" ]; then
    for _ in $(seq 50); do
      while read -r id _ size _; do
        w=${size%x*}
        if [ "${size#*x}" = 326 ] && [ "$w" -ge 213 ] 2>/dev/null && [ $((id >> 21)) -ne $((window >> 21)) ]; then
          editor=$id
        fi
      done < <("$probe" tree "$window")
      [ -n "$editor" ] && break
      sleep 0.2
    done
  fi
  "$probe" tree root >"$work/windows.txt" 2>&1
}

# ardour_gui_quit: Ctrl+Q in Ardour's main window (titled NAME - Ardour, NAME the snapshot's);
# counts whether Ardour closed the editor and quit cleanly within 20 s.
ardour_gui_quit() {
  local main rc
  main=$("$probe" find "$1 - Ardour" 5 | head -1)
  "$probe" point "$main" 700 650
  "$probe" key 0x71 ctrl  # Ctrl+Q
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
}

# ardour_gui_editor SESSION WHAT PORT PICTURE: the plug-in's editor in Ardour's GUI, as the VST 3
# and LV2 suites check it: a snapshot of SESSION (saved by ardour7-lua) with the window of the
# plug-in ($processor on $route) marked open, Ardour's GUI on it; the window must hold our editor
# (WHAT names the plug-in in the check); then the Attack drag, saved (PORT: how the snapshot's
# <Port> line of Attack starts, for saved_attack), and Ardour quit.
ardour_gui_editor() {
  gui=$work/session/gui.ardour
  attack_port=$3
  ardour_gui_snapshot "$1" "$route" "$processor" "$gui"
  ardour_gui_start "$gui"
  [ -n "$editor" ]
  check $? "Ardour's window for $2 holds our editor window, 326 high ($(grep -F "${editor:-none} " "$work/windows.txt" | sed 's/^ *//'); the window tree is in ${work#"$root"/}/windows.txt)"
  [ -n "$editor" ] && ardour_gui_drag_attack gui "$4"
  [ -n "$window" ] && ardour_gui_quit gui
}
# saved_attack: Attack as the snapshot holds it, from the plug-in's <Port> line that starts with
# $attack_port (a suite whose plug-in keeps its values otherwise defines its own).
saved_attack() {
  awk -v id="$processor" -v port="$attack_port" '
    index($0, "<Processor id=\"" id "\"") { inside = 1 }
    inside && index($0, port) { sub(/.*value="/, ""); sub(/".*/, ""); print; exit }
    /<\/Processor>/ { inside = 0 }' "$gui"
}

# ardour_gui_drag_attack NAME PICTURE: with our editor shown in Ardour's window ($window, $editor;
# NAME the snapshot's), a picture of that window into dist/demo/PICTURE, then a drag on Attack (40
# pixels down: a quarter of the range per 65 pixels) and the session saved (Ctrl+S). The knob must
# turn on screen, and the Attack value the snapshot then holds (the caller's saved_attack) must be
# the value before minus 40 / 260.
ardour_gui_drag_attack() {
  local before attack main
  sleep 1  # a few of the editor's ticks: it has drawn itself
  "$probe" shot "$window" "$root/dist/demo/$2" && echo "  editor picture: dist/demo/$2"
  "$probe" shot "$editor" "$work/editor-in-ardour.png"
  before=$(saved_attack)
  "$probe" drag "$editor" 147 118 0 40 8
  sleep 1
  "$probe" shot "$editor" "$work/editor-after-drag.png"
  ! "$probe" compare "$work/editor-in-ardour.png" "$work/editor-after-drag.png" >/dev/null
  check $? "the knob turned on screen after the drag"
  main=$("$probe" find "$1 - Ardour" 5 | head -1)
  "$probe" point "$main" 700 650
  "$probe" key 0x73 ctrl  # Ctrl+S
  attack=$before
  for _ in $(seq 50); do
    attack=$(saved_attack)
    [ "$attack" != "$before" ] && break
    sleep 0.2
  done
  awk -v v="${attack:-nan}" -v b="${before:-nan}" 'BEGIN { e = b - 40 / 65 / 4; exit !(v + 0 == v && v - e < 1e-6 && e - v < 1e-6) }'
  check $? "the drag reached Ardour: Attack saved as ${attack:-nothing} (${before:-none} before; minus 40 / 260 expected)"
}
