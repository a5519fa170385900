#!/usr/bin/env bash
# The client: the demo service web server on a free loopback port, and the real "Quorilan VPN" run
# against it from a demo folder (its "Quorilan VPN.ini" names the service), with settings of its
# own and the simulated VPN service. On this display you use the window and close it; on Xvfb a
# screenshot is saved and the client closed. The service's request log is printed at the end.
# Usage: 30-client.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
demo="$(cd "$(dirname "$0")" && pwd)"
program="$build/bin/Quorilan VPN"

work="$(mktemp -d /tmp/quorilan-client-demo.XXXXXX)"
app="$work/app"
mkdir -p "$app" "$work/config" "$work/data" "$work/run"
chmod 700 "$work/config" "$work/data" "$work/run"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Settings, single-instance lock and simulated connections of the demo's own, not the user's.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
export QVPN_DIALUP_DRIVER=simulated

# The service announces the version the client stored at its last hand-over, so it opens its
# window; write another text into the version file to see it hand over to the updater instead.
printf '1.0.0' > "$work/version.txt"
/usr/bin/python3 - "$XDG_CONFIG_HOME/quorilan-vpn/registry" <<'PY'
import os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
hexed = lambda b: b.hex()
text = "quorilan-registry 1\nkey %s\nvalue 1 %s %s\nend 1\n" % (
    hexed("SOFTWARE\\Quorilan VPN".encode()), hexed(b"Ver"), hexed(b"1.0.0\0"))
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
os.write(fd, text.encode())
os.close(fd)
PY

/usr/bin/python3 "$demo/service.py" --version-file "$work/version.txt" --log "$work/service.log" \
    --port-file "$work/port" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do
    [ -s "$work/port" ] && break
    sleep 0.05
done
port="$(cat "$work/port")"

cp "$program" "$app/Quorilan VPN"
printf '[SERVICE]\nBase URL=http://127.0.0.1:%s/\n' "$port" > "$app/Quorilan VPN.ini"
echo "service web server: http://127.0.0.1:$port/  program folder: $app"

source "$(dirname "$0")/display.sh"
use_display_or_xvfb demo-client.png

(cd "$work" && exec "$app/Quorilan VPN") &
client=$!
if [ -n "$shot" ]; then
    if timeout 60 xdotool search --sync --onlyvisible --pid "$client" >/dev/null 2>&1; then
        sleep 1 # let it finish painting
        import -window root "$shot" && echo "screenshot of the client window: $shot"
    else
        echo "the client window did not appear within a minute" >&2
    fi
    kill "$client" 2>/dev/null || true
else
    echo "the client runs on your display: log in with any ID and password (the VPN service is"
    echo "simulated), then close its window to end the demo"
fi
wait "$client" || true

echo "--- requests the service got"
cat "$work/service.log"
