#!/usr/bin/env bash
# Lists the built LV2 bundle with lilv's own tools and checks what a host reads from it.
set -euo pipefail
bundle_dir="$1"
export LV2_PATH="$bundle_dir"
uri="urn:mirelta:korvane"
fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri")

grep -q "Name: *Korvane$" <<<"$info" || fail "name is not Korvane"
grep -q "Author: *MIRELTA$" <<<"$info" || fail "author is not MIRELTA"

count_ports() { awk -v want="$1" '/^\tPort [0-9]+:/{if (t ~ want && t ~ /AudioPort/) n++; t=""} /lv2core#/{t = t $0} END{if (t ~ want && t ~ /AudioPort/) n++; print n+0}' <<<"$info"; }
[ "$(count_ports InputPort)" -eq 2 ] || fail "expected 2 audio inputs, found $(count_ports InputPort)"
[ "$(count_ports OutputPort)" -eq 2 ] || fail "expected 2 audio outputs, found $(count_ports OutputPort)"

echo "lv2info: $uri with 2 audio inputs and 2 outputs"
