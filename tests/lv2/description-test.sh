#!/usr/bin/env bash
# Writing the LV2 description, as the build does with the framework's helper, makes no window: a window asks
# the maker's server for updates, and a build step must reach nothing. A loopback proxy that counts the
# connections made to it stands in for the network; the helper writes into a copy of the bundle.
set -euo pipefail
helper=$1
bundle=$2

work=$(mktemp -d)
proxy=""
trap '[ -n "$proxy" ] && kill "$proxy" 2>/dev/null; rm -rf "$work"' EXIT

python3 - "$work/port" "$work/connections" <<'PY' &
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
with open(sys.argv[1] + ".new", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".new", sys.argv[1])
while True:
    connection, _ = server.accept()
    with open(sys.argv[2], "a") as f:
        f.write("connection\n")
    connection.close()
PY
proxy=$!

for _ in $(seq 100); do
    [ -f "$work/port" ] && break
    sleep 0.05
done
port=$(cat "$work/port")

cp -r "$bundle" "$work/Korvane.lv2"
rm -f "$work/Korvane.lv2"/*.ttl
# The proxy for every scheme, and no exceptions: any request the helper made would reach it.
env -u no_proxy -u NO_PROXY https_proxy="http://127.0.0.1:$port" http_proxy="http://127.0.0.1:$port" \
    "$helper" "$work/Korvane.lv2/libKorvane.so"

grep -q "ui:noUserResize" "$work/Korvane.lv2/ui.ttl" || { echo "FAIL: the helper wrote no window description"; exit 1; }
if [ -s "$work/connections" ]; then
    echo "FAIL: writing the description made $(wc -l < "$work/connections") connection(s)"
    exit 1
fi
echo "The description was written with no connection made"
