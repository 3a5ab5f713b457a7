#!/usr/bin/env bash
# Runs a command on its own virtual X display. Without a window manager the server lacks the atoms that the
# framework's windows name (WM_PROTOCOLS, WM_STATE and the like), so they are made here first, each as the name
# of a property on the root window; -noreset keeps them when the last client goes.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE _NET_WM_PING _NET_WM_STATE \
                _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO \
                _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS; do
        xprop -root -f "$atom" 8s -set "$atom" "" || exit 1
    done
    exec "$@"' with-display "$@"
