#!/usr/bin/env bash
# Opens the built LV2 plug-in's window in jalv.gtk3 on the display that tests/support/with-display.sh made,
# in the caller's locale, takes a screenshot and compares its readouts with the in-process render's, pixel
# for pixel; then ends jalv as Ctrl+C in its terminal does: it must exit with 0.
# Arguments: the bundles' directory, the in-process render, where the screenshot goes, and the decimal point
# of the locale that jalv is to run in.
set -euo pipefail
bundle_dir="$1"
render="$2"
screenshot="$3"
decimal_point="$4"
export LV2_PATH="$bundle_dir"
# shellcheck source=dummy-jack.sh
source "$(dirname "$0")/dummy-jack.sh"

# Without its menu bar, jalv's window is the plug-in's window and nothing else.
open_jalv_window jalv.gtk3 -n korvane urn:mirelta:korvane

# The strip that holds the five readouts.
convert "$render" -crop 512x22+0+576 +repage "$work/expected.png"

# The window paints a moment after it shows: the readouts get a few seconds to come right.
differing=""
for _ in $(seq 20); do
    sleep 0.25
    import -window root -crop "512x640+$X+$Y" +repage "$screenshot"
    convert "$screenshot" -crop 512x22+0+576 +repage "$work/readouts.png"
    differing=$(compare -metric AE "$work/readouts.png" "$work/expected.png" null: 2>&1 || true)
    [ "$differing" = 0 ] && break
done
[ "$differing" = 0 ] || fail "$differing pixels of the readouts differ from the in-process render: $screenshot"

kill -INT "$jalv"
status=0
wait "$jalv" || status=$?
[ "$status" -eq 0 ] || fail "jalv exited with $status after SIGINT"

# jalv prints its update rate in the locale it put itself in: without that locale the run proved nothing.
grep -qF "Update rate:  30${decimal_point}0 Hz" "$work/jalv.log" ||
    fail "jalv did not run with the decimal point '$decimal_point' (LANG=${LANG:-})"
echo "jalv.gtk3: the window's readouts are the in-process render's under LANG=${LANG:-}; screenshot $screenshot"
