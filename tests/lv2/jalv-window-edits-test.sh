#!/usr/bin/env bash
# Edits in the built LV2 plug-in's window in jalv.gtk3, made with the pointer on the display that
# tests/support/with-display.sh made: each one must reach the host as state:StateChanged besides the values'
# patch:Set, since hosts mark their session modified on StateChanged alone; the window left alone sends neither.
# Reads what the plug-in sends to its window in jalv's dump while jalv runs; ends jalv as Ctrl+C in its
# terminal does: it must exit with 0.
# Argument: the bundles' directory.
set -euo pipefail
bundle_dir="$1"
export LV2_PATH="$bundle_dir"
# shellcheck source=dummy-jack.sh
source "$(dirname "$0")/dummy-jack.sh"

# jalv's output is a file: line-buffered, the dump can be read while jalv runs.
open_jalv_window stdbuf -oL jalv.gtk3 --dump -n korvane urn:mirelta:korvane

state_changed() { grep -c 'a <http://lv2plug.in/ns/ext/state#StateChanged> \.' "$work/jalv.log" || true; }
sets_of() { grep -c "patch:property <urn:mirelta:korvane:$1>" "$work/jalv.log" || true; }
last_value_of() {
    grep -A1 "patch:property <urn:mirelta:korvane:$1>" "$work/jalv.log" | sed -n 's/.*patch:value "\([^"]*\)".*/\1/p' |
        tail -n 1
}

# Waits up to five seconds for more than $1 StateChanged messages in the dump.
wait_for_state_changed_above() {
    for _ in $(seq 20); do
        [ "$(state_changed)" -gt "$1" ] && return 0
        sleep 0.25
    done
    return 1
}

# The window asks for the values when it opens: its request in the dump shows that the dump is read live.
for _ in $(seq 20); do
    grep -q '^## UI => Plugin' "$work/jalv.log" && break
    sleep 0.25
done
grep -q '^## UI => Plugin' "$work/jalv.log" || fail "jalv's dump did not show the window's messages while it ran"

sleep 2
idle_changes=$(state_changed)
idle_sets=$(grep -c 'a patch:Set' "$work/jalv.log" || true)
echo "idle for 2 s: $idle_changes StateChanged, $idle_sets patch:Set"
[ "$idle_changes" -eq 0 ] && [ "$idle_sets" -eq 0 ] || fail "the window left alone sent values or StateChanged"

# Drags a knob at window offset ($1, $2) by $3 pixels a step in ten steps, negative upwards.
drag() {
    xdotool mousemove $((X + $1)) $((Y + $2)) mousedown 1
    for step in $(seq 10); do
        sleep 0.05
        xdotool mousemove $((X + $1)) $((Y + $2 + step * $3))
    done
    xdotool mouseup 1
}

# The knobs are 74x74 at y 473, from x 23 at 98 pixels apart: Shape is the second, Input the first.
drag 158 510 -10
wait_for_state_changed_above 0 || fail "dragging Shape sent no StateChanged ($(sets_of dbShape) patch:Set for dbShape)"
sleep 0.5
after_shape=$(state_changed)
echo "Shape dragged: $after_shape StateChanged, $(sets_of dbShape) patch:Set for dbShape, last $(last_value_of dbShape)"
[ "$(sets_of dbShape)" -gt 0 ] || fail "dragging Shape sent no patch:Set for dbShape"

pin_sets=$(sets_of dbPin_05)
xdotool mousemove $((X + 257)) $((Y + 105)) click 1
wait_for_state_changed_above "$after_shape" || fail "RESET sent no StateChanged"
sleep 0.5
after_reset=$(state_changed)
echo "RESET clicked: $after_reset StateChanged, $(sets_of dbPin_05) patch:Set for dbPin_05"
[ "$(sets_of dbPin_05)" -gt "$pin_sets" ] || fail "RESET sent no patch:Set for dbPin_05"

# Input starts at its default: moved away first, so that the double-click has something to return.
drag 60 510 10
wait_for_state_changed_above "$after_reset" || fail "dragging Input sent no StateChanged"
sleep 0.5
after_input=$(state_changed)
moved=$(last_value_of dbInput)
echo "Input dragged: $after_input StateChanged, dbInput last $moved"
[ -n "$moved" ] && [ "$moved" != 0.5 ] || fail "dragging Input did not move it off its default 0.5: '$moved'"

xdotool mousemove $((X + 60)) $((Y + 510)) click --repeat 2 --delay 100 1
wait_for_state_changed_above "$after_input" || fail "the double-click on Input sent no StateChanged"
sleep 0.5
returned=$(last_value_of dbInput)
echo "Input double-clicked: $(state_changed) StateChanged, dbInput last $returned"
[ "$returned" = 0.5 ] || fail "the double-click did not return Input to 0.5: '$returned'"

kill -INT "$jalv"
status=0
wait "$jalv" || status=$?
[ "$status" -eq 0 ] || fail "jalv exited with $status after SIGINT"
echo "jalv.gtk3: every edit in the window sent state:StateChanged, the window left alone none"
