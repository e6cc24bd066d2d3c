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
