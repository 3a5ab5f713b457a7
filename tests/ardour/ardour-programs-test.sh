#!/usr/bin/env bash
# Runs programs.lua in Ardour's own Lua session tool (Debian's ardour package): a real Ardour session on its
# dummy audio backend, with Korvane's VST3 on a track. A load that never returns is a hang: after the deadline
# the tool's main thread is shown in gdb, then it is killed.
# Arguments: the directory that holds Korvane.vst3, and a work directory of the test's own.
set -uo pipefail
bundle=$(realpath "$1")/Korvane.vst3
work="$2"
deadline=120
ardour_lib=/usr/lib/ardour7

fail() {
    echo "FAIL: $*"
    exit 1
}

command -v ardour7-lua >/dev/null || fail "ardour7-lua is missing (Debian's ardour package, installed by scripts/setup.sh)"
rm -rf "$work"
mkdir -p "$work/home" "$work/sessions" "$work/vst3"
# Ardour takes its cache of a plug-in only when it is newer than the plug-in, to the second; a copy that is a
# minute old leaves the build's own files and times alone.
cp -r "$bundle" "$work/vst3/"
find "$work/vst3" -exec touch -h -d '1 minute ago' {} +
# Ardour's settings, its plug-in cache and the user's presets stay in the test's own directory.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
    XDG_DATA_HOME="$work/home/data" VST3_PATH="$work/vst3" KORVANE_SESSION_DIR="$work/sessions"

# The session tool reads Ardour's plug-in cache only; its scanner writes the cache for the bundle.
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -q -f "$work/vst3/Korvane.vst3" ||
    fail "Ardour's VST3 scanner did not take Korvane.vst3"

ardour7-lua "$(dirname "$0")/programs.lua" >"$work/ardour.log" 2>&1 &
ardour=$!
for ((i = 0; i < deadline * 10; i++)); do
    kill -0 "$ardour" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$ardour" 2>/dev/null; then
    echo "--- Ardour did not finish within $deadline s; its main thread:"
    gdb -p "$ardour" -batch -ex "thread apply 1 bt 20" 2>/dev/null | grep "^#"
    kill -9 "$ardour"
    wait "$ardour" 2>/dev/null
    grep -vE '^(MIDI Clock|MTC) in new MIDI buffer' "$work/ardour.log"
    fail "Ardour hung"
fi
wait "$ardour"
status=$?
grep -vE '^(MIDI Clock|MTC) in new MIDI buffer' "$work/ardour.log"
[ "$status" -eq 0 ] || fail "ardour7-lua exited with $status"
grep -q '^RESULT PASS$' "$work/ardour.log" || fail "see above"
