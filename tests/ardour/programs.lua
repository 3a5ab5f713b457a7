-- Korvane's VST3 in Ardour's own session tool: each factory program chosen through Ardour's preset call, then a
-- preset of the user's. Every load must return, and Ardour's controls must then hold the program's values.
-- Prints "RESULT PASS" at the end when everything held; the calling script checks for it.

local deadlineMs = 5000

-- Enable, Input, Shape, Attack, Release, Output, then the pins from -30 dB to -3 dB. No program touches Enable.
local programs = {
  [0] = { name = "Default",      values = { 1, 0.5, 0.64, 0,    0.1,  0.63, 0,     0.111, 0.222, 0.333, 0.444, 0.555, 0.667, 0.778, 0.889, 0.889 } },
  [1] = { name = "Gate",         values = { 1, 0.5, 0.9,  0.15, 0,    0.5,  0,     0,     0,     0.667, 0.667, 0.667, 0.667, 0.778, 0.889, 0.889 } },
  [2] = { name = "VocalLeveler", values = { 1, 0.5, 0.9,  0.2,  0.15, 0.5,  0.1,   0.34,  0.58,  0.778, 0.778, 0.778, 0.778, 0.778, 0.778, 0.778 } },
  [3] = { name = "INVERT",       values = { 1, 0.5, 0.64, 0,    0.1,  0.63, 1,     0.889, 0.778, 0.666, 0.555, 0.444, 0.333, 0.222, 0.111, 0 } },
  [4] = { name = "Ducking",      values = { 1, 0.5, 0.64, 0,    0.1,  0.5,  0.889, 0.889, 0.889, 0.889, 0.889, 0.889, 0.889, 0.889, 0,     0 } },
}

local failures = 0
local function fail (message)
  failures = failures + 1
  print ("FAIL " .. message)
  io.stdout:flush ()
end

local function say (message)
  print (message)
  io.stdout:flush ()
end

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local dir = ARDOUR.LuaAPI.build_filename (os.getenv ("KORVANE_SESSION_DIR"), "programs")
local session = create_session (dir, "programs", 48000)
assert (session, "no session")

local track = session:new_audio_track (2, 2, nil, 1, "Korvane", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local processor = ARDOUR.LuaAPI.new_plugin (session, "Korvane", ARDOUR.PluginType.VST3, "")
assert (not processor:isnil (), "Ardour does not list Korvane's VST3")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in was not added to the track")
local insert = processor:to_insert ()
local plugin = insert:plugin (0)

local function controls ()
  local values = {}
  for i = 0, 15 do
    values[#values + 1] = ARDOUR.LuaAPI.get_plugin_insert_param (insert, i, true)
  end
  return values
end

local function describe (values)
  local texts = {}
  for i, v in ipairs (values) do
    texts[#texts + 1] = string.format ("%s %.3f", plugin:parameter_label (i - 1), v)
  end
  return table.concat (texts, ", ")
end

local function matches (values, expected)
  for i = 1, 16 do
    if math.abs (values[i] - expected[i]) > 1.0e-6 then return false end
  end
  return true
end

-- Ardour hears of the new values through the plug-in's restart, which comes after the load has returned.
local function waitForControls (expected)
  local start = ARDOUR.LuaAPI.monotonic_time ()
  repeat
    local values = controls ()
    if matches (values, expected) then
      return values, (ARDOUR.LuaAPI.monotonic_time () - start) / 1000
    end
    ARDOUR.LuaAPI.usleep (10000)
  until (ARDOUR.LuaAPI.monotonic_time () - start) / 1000 > deadlineMs
  return controls (), nil
end

local function load (preset, expected, what)
  say ("loading " .. what)
  local start = ARDOUR.LuaAPI.monotonic_time ()
  local loaded = plugin:load_preset (preset)
  local returnedMs = (ARDOUR.LuaAPI.monotonic_time () - start) / 1000
  if not loaded then fail (what .. ": Ardour did not load it") end
  local values, followedMs = waitForControls (expected)
  if followedMs then
    say (string.format ("%s: the load returned in %.1f ms; Ardour's controls held its values %.1f ms later: %s",
                        what, returnedMs, followedMs, describe (values)))
  else
    fail (string.format ("%s: after %d ms Ardour's controls hold %s", what, deadlineMs, describe (values)))
  end
end

local function program (index)
  return plugin:preset_by_uri (string.format ("VST3-P:%s:%04d", plugin:unique_id (), index))
end

-- "Default" is in force already; it comes last, after the others have changed every value it sets.
for _, index in ipairs ({ 1, 2, 3, 4, 0 }) do
  load (program (index), programs[index].values, "program " .. index .. " \"" .. programs[index].name .. "\"")
end

-- A preset of the user's goes back through the component state, which Ardour sets while it holds the same lock.
-- It is made from "Gate": edits made through Ardour's session tool stay Ardour's own until its window would hand
-- them to the plug-in.
load (program (1), programs[1].values, "program 1 \"Gate\" again")
if not plugin:save_preset ("korvane-test") then fail ("Ardour did not save a preset of the user's") end
load (program (4), programs[4].values, "program 4 \"Ducking\" again")
load (plugin:preset_by_label ("korvane-test"), programs[1].values, "the user's preset \"korvane-test\"")

say (failures == 0 and "RESULT PASS" or ("RESULT FAIL " .. failures))
