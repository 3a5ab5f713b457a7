#!/usr/bin/env bash
# Runs the built LV2 plug-in headless in jalv on a dummy JACK server, feeds it a metronome and records
# its outputs: audio must come through.
set -euo pipefail
bundle_dir="$1"
export LV2_PATH="$bundle_dir"
# shellcheck source=dummy-jack.sh
source "$(dirname "$0")/dummy-jack.sh"

# jalv reads commands from its standard input: give it a pipe that stays open and says nothing.
mkfifo "$work/commands"
exec 3<>"$work/commands"
jalv -n korvane urn:mirelta:korvane <"$work/commands" >"$work/jalv.log" 2>&1 &
pids+=($!)
jack_metro -b 240 -n metro >"$work/metro.log" 2>&1 &
pids+=($!)

for _ in $(seq 50); do
    ports=$(jack_lsp 2>/dev/null || true)
    grep -q "korvane:audio_out_2" <<<"$ports" && grep -q "metro:240_bpm" <<<"$ports" && break
    sleep 0.2
done
grep -q "korvane:audio_out_2" <<<"$ports" || fail "jalv did not bring up the plug-in's ports"

jack_connect metro:240_bpm korvane:audio_in_1
jack_connect metro:240_bpm korvane:audio_in_2
timeout 20 jack_rec -f "$work/out.wav" -d 2 korvane:audio_out_1 korvane:audio_out_2 >"$work/rec.log" 2>&1 ||
    fail "jack_rec did not finish"

python3 - "$work/out.wav" <<'PY' || fail "no audio came through"
import array, sys, wave
w = wave.open(sys.argv[1])
assert w.getnchannels() == 2 and w.getsampwidth() == 2, "unexpected recording format"
samples = array.array("h", w.readframes(w.getnframes()))
left, right = samples[0::2], samples[1::2]
peak = [max(abs(x) for x in ch) for ch in (left, right)]
print("frames %d, peaks %d and %d of 32767" % (w.getnframes(), peak[0], peak[1]))
sys.exit(0 if min(peak) > 1000 else 1)
PY
echo "jalv: audio came through the plug-in"
