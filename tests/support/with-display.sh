#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. The server picks a free display number itself, so that
# tests running side by side never race for one. Without a window manager the server lacks the atoms that the
# framework's windows name (WM_PROTOCOLS, WM_STATE and the like), so they are made here first, each as the name
# of a property on the root window; -noreset keeps them when the last client goes.
set -euo pipefail

displayFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$displayFile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$displayFile"' EXIT
# A test runner's time-out ends the server too.
trap 'exit 143' TERM
trap 'exit 130' INT

for _ in $(seq 200); do
    grep -q . "$displayFile" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
display=$(head -n 1 "$displayFile")
if [ -z "$display" ]; then
    echo "with-display: the virtual X server did not start" >&2
    exit 1
fi
export DISPLAY=":$display"

for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE _NET_WM_PING _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO \
            _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS; do
    xprop -root -f "$atom" 8s -set "$atom" ""
done

set +e
"$@"
exit $?
