# Sourced by the jalv tests: a dummy JACK server of the test's own, a work directory, a clean-up that
# stops every process the test started and shows jalv's output, and the plug-in's window opened in jalv.
# Needs LV2_PATH set by the caller.
work=$(mktemp -d)
# Two dummy servers side by side refuse each other's clients: runs on one machine take turns.
exec 9>/tmp/korvane-jack-test.lock
flock -w 120 9 || { echo "FAIL: another JACK test held the lock for two minutes"; exit 1; }
export JACK_DEFAULT_SERVER="korvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
pids=()

cleanup() {
    # Clients first, each gone before the next is asked, then the server, so that every one unregisters.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    exec 3>&- 2>/dev/null || true
    # The plug-in speaks through jalv's output, also while it shuts down: it belongs in this test's output.
    if [ -s "$work/jalv.log" ]; then
        echo "--- jalv's output"
        cat "$work/jalv.log"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.log; do [ "$f" = "$work/jalv.log" ] || { echo "--- $f"; tail -n 20 "$f"; }; done
    exit 1
}

# Without any JACK server running, leftovers of servers that died without unregistering are stale.
if ! pgrep -x jackd >/dev/null; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.*korvane* 2>/dev/null || true
fi

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null || fail "the dummy JACK server did not start"

# Runs the given jalv.gtk3 command line in the background, its output in $work/jalv.log, and waits for the
# plug-in's window: sets jalv (its process), window, and X, Y, WIDTH and HEIGHT, the window's place on the
# screen (the display has no window manager). The window must be 512x640.
open_jalv_window() {
    "$@" </dev/null >"$work/jalv.log" 2>&1 &
    jalv=$!
    pids+=("$jalv")

    window=""
    for _ in $(seq 80); do
        kill -0 "$jalv" 2>/dev/null || fail "jalv ended before its window showed"
        window=$(xdotool search --onlyvisible --name '^Korvane$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.25
    done
    [ -n "$window" ] || fail "no window named Korvane showed within 20 s"

    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" = 512 ] && [ "$HEIGHT" = 640 ] || fail "the window is ${WIDTH}x$HEIGHT, not 512x640"
}
