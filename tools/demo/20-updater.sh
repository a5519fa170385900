#!/usr/bin/env bash
# The updater: a local nginx on a free loopback port serves a small update tree (a version file and
# demo modules signed with the demo key), and the real Quorilan_Update runs against it in a
# temporary working folder: on this display, or on Xvfb with a screenshot saved as PNG.
# Usage: 20-updater.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
demo="$(cd "$(dirname "$0")" && pwd)"
program="$build/bin/Quorilan_Update"
signer="$build/tools/qvpn_sign_module"
key="$demo/demo-publisher.key"

work="$(mktemp -d /tmp/quorilan-update-demo.XXXXXX)"
app="$work/app"
srv="$work/server"
mkdir -p "$app" "$srv/update" "$work/nginx"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# The update tree: a demo client that leaves a line when started, a data file large enough to
# watch the bars move, and the updater itself. Every program is signed with the demo key.
cat > "$srv/update/Quorilan VPN" <<'CLIENT'
#!/bin/sh
echo "Quorilan VPN (demo client) started in $(pwd) at $(date +%T)" >> client-started.txt
exit 0
CLIENT
head -c 3000000 /dev/urandom > "$srv/update/servers.dat"
cp "$program" "$srv/update/Quorilan_Update"
"$signer" sign "$key" "$srv/update/Quorilan VPN" "$srv/update/Quorilan_Update"
cat > "$srv/update/Ver.txt" <<'VERSION'
; Quorilan demo update: local path | path on the server | options
Quorilan VPN|update/Quorilan VPN|E
data\servers.dat|update/servers.dat|F
Quorilan_Update|update/Quorilan_Update|S
VERSION

cat > "$work/nginx/nginx.conf" <<NGINX
daemon off;
master_process off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events {}
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        root $srv;
        limit_rate 4m;  # slow enough to see the bars fill
    }
}
NGINX
nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

cp "$program" "$app/Quorilan_Update"
cat > "$app/Dawnrig_Update.ini" <<INI
[SERVER]
Remote Address = 127.0.0.1
Protocol = HTTP
Remote Port = $port
Login Name = demo
Login Password = demo-password
Remote Version File = update/Ver.txt

[LOCAL]
Local Version File = Ver.txt
Default Exec File = Quorilan VPN
INI
echo "update server: http://127.0.0.1:$port/update/  working folder: $app"

source "$(dirname "$0")/display.sh"
use_display_or_xvfb demo-updater.png

(cd "$app" && exec ./Quorilan_Update) &
updater=$!
if [ -n "$shot" ]; then
    sleep 2
    import -window root "$shot" && echo "screenshot of the updater window: $shot"
fi
# The window closes by itself once the run is over.
for _ in $(seq 600); do
    kill -0 "$updater" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$updater" 2>/dev/null; then
    echo "the updater did not end within a minute" >&2
    kill "$updater"
    exit 1
fi
wait "$updater" || true
sleep 0.5

echo "--- Quorilan_Update.log"
cat "$app/Quorilan_Update.log"
echo "--- NetDownLoader.log"
cat "$app/NetDownLoader.log"
echo "--- working folder after the run"
ls -l "$app" "$app/data"
if [ -f "$app/client-started.txt" ]; then
    cat "$app/client-started.txt"
fi
if [ -f "$app/Del.TMP" ]; then
    echo "the updater replaced itself with the signed copy (its old file is Del.TMP until its next start)"
fi
