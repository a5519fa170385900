#!/usr/bin/env bash
# The journey of a subscriber, with the real programs: the demo service announces a new version, the
# client hands over to the updater, the updater fetches the new signed client (and itself and a data
# file) from a local update server with its bars moving, starts the client again, which now opens its
# window; then a login and a connection through the simulated VPN service, the time counting, the
# disconnection and closing the window.
# On this display you do the login part yourself; without one the demo walks it all on Xvfb and
# keeps a numbered screenshot of every step. Every step that does not happen ends it with exit 1.
# Usage: 20-journey.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
demo="$(cd "$(dirname "$0")" && pwd)"
source "$demo/update-server.sh"
source "$demo/display.sh"
source "$demo/walk.sh"

work="$(mktemp -d /tmp/quorilan-demo.XXXXXX)"
app="$work/app"
shots="$build/demo-screenshots"
mkdir -p "$app" "$work/config" "$work/data" "$work/run"
chmod 700 "$work/config" "$work/data" "$work/run"
pids=()
finished=0

# The programs of the journey are started by one another, not by this script: they are the
# processes working in the demo's program folder.
journey_pids() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/cwd" 2>/dev/null)" = "$app" ] && alive "${p#/proc/}" && echo "${p#/proc/}"
    done
    return 0
}

# Whether a process runs (a zombie that nobody has reaped yet does not).
alive() {
    local stat
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"
    [ "${stat%% *}" != Z ]
}
ended() { ! alive "$1"; }

cleanup() {
    local pid
    for pid in $(journey_pids); do
        kill "$pid" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    if [ "$finished" = 1 ]; then
        rm -rf "$work"
    else
        echo "the demo's files are kept in $work" >&2
    fi
}
trap cleanup EXIT

print_logs() {
    # The updater's logs without the per-request lines of the downloader, which repeat for every file.
    echo "--- Quorilan_Update.log"
    cat "$app/Quorilan_Update.log" 2>/dev/null || echo "(none)"
    echo "--- NetDownLoader.log (trimmed)"
    grep -v -e "HttpOpenRequest\|HttpSendRequest\|HttpQueryInfo\|Converted DateTime" \
        "$app/NetDownLoader.log" 2>/dev/null | cut -c1-160 || echo "(none)"
    echo "--- requests the demo service got"
    cat "$work/service.log" 2>/dev/null || echo "(none)"
    if [ "$headless" = 1 ]; then
        echo "--- screenshots in $shots"
        ls "$shots"
    fi
}

fail() {
    echo "demo: FAILED: $*" >&2
    if [ "$headless" = 1 ] && [ -d "$shots" ]; then
        import -window root "$shots/$(printf '%02d' $((shot_number + 1)))-failed.png" 2>/dev/null || true
    fi
    print_logs >&2
    exit 1
}

# wait_for <seconds> <what> <command...>: runs the command until it succeeds, or fails the demo
# saying what did not happen.
wait_for() {
    local limit="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what did not happen within $limit s"
        sleep 0.05
    done
}

headless=0
step() { echo "== $*"; }

# Settings, single-instance lock and simulated connections of the demo's own, not the user's; no
# session bus, so the keyring of the user is not touched either and none is started for the display.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
export QVPN_DIALUP_DRIVER=simulated
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
# Whether the client's registry holds value $1 (with data $2, in hex, when given).
registry_has() {
    grep -qi "^value [0-9]* $(hex "$1") ${2:-}" "$XDG_CONFIG_HOME/quorilan-vpn/registry" 2>/dev/null
}
requests() { grep -c "$1" "$work/service.log" 2>/dev/null || true; }

# The client last handed over at 1.0.0; the service now announces 1.0.1.
stored=1.0.0 announced=1.0.1
printf '%s' "$announced" >"$work/version.txt"
/usr/bin/python3 - "$XDG_CONFIG_HOME/quorilan-vpn/registry" "$stored" <<'PY'
import os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
text = "quorilan-registry 1\nkey %s\nvalue 1 %s %s\nend 1\n" % (
    "SOFTWARE\\Quorilan VPN".encode().hex(), b"Ver".hex(), sys.argv[2].encode().hex() + "00")
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
os.write(fd, text.encode())
os.close(fd)
PY

/usr/bin/python3 "$demo/service.py" --version-file "$work/version.txt" --log "$work/service.log" \
    --port-file "$work/service.port" 2>/dev/null &
pids+=($!)
wait_for 20 "the demo service listening" test -s "$work/service.port"
service_port="$(cat "$work/service.port")"

start_update_server "$build/bin/Quorilan VPN" "$build/bin/Quorilan_Update"

# The program folder as installed: both programs side by side with their settings. The installed
# client is older than the server's copy, so the updater fetches the new one.
cp "$build/bin/Quorilan VPN" "$build/bin/Quorilan_Update" "$app/"
touch -d '2 days ago' "$app/Quorilan VPN"
printf '[SERVICE]\nBase URL=http://127.0.0.1:%s/\n' "$service_port" >"$app/Quorilan VPN.ini"
cat >"$app/Dawnrig_Update.ini" <<INI
[SERVER]
Remote Address=127.0.0.1
Protocol=HTTP
Remote Port=$update_port
Login Name=
Login Password=
Remote Version File=update/Update_Ver.txt

[LOCAL]
Local Version File=Update_Ver.txt
Default Exec File=Quorilan VPN
INI
echo "program folder:     $app"
echo "demo service:       http://127.0.0.1:$service_port/ (announces version $announced; $stored is stored)"
echo "update server:      http://127.0.0.1:$update_port/update/ (modules signed with the demo key)"

use_display_or_xvfb
if [ "$headless" = 1 ]; then
    export QT_QPA_PLATFORM=xcb
    rm -rf "$shots"
    mkdir -p "$shots"
    echo "no display: the demo walks the journey by itself on Xvfb ($DISPLAY)"
    echo "screenshots:        $shots"
    read_layout
else
    echo "on your display ($DISPLAY): watch the updater, then log in with any ID and password, connect,"
    echo "disconnect and close the window (the VPN service is simulated: no tunnel is opened)"
fi

step "the client starts, finds a new version announced and hands over to the updater"
(cd "$app" && exec "./Quorilan VPN") >"$work/client-1.out" 2>&1 &
first_client=$!
wait_for 30 "the first client ending after the hand-over" ended "$first_client"
wait "$first_client" || true
[ "$(requests /update/Update_Ver.txt)" = 1 ] || fail "the client did not ask the service for the version"
registry_has Ver "$(hex "$announced")00" || fail "the client did not store the announced version $announced"

step "the updater shows its steps and bars, installs the new client and starts it"
if [ "$headless" = 1 ]; then
    updater_window="$(window_named '^Quorilan 자동업데이트 프로그램$' 30)"
    [ -n "$updater_window" ] || fail "the updater window did not appear"
    updater_pid="$(xdotool getwindowpid "$updater_window")"
    shot updater-started
    wait_for 30 "the download of the data file starting" \
        grep -q 'servers.dat) : Local File open OK' "$app/NetDownLoader.log"
    shot updater-downloading
    ! grep -q 'DownloadFile(update/servers.dat->.*) OK' "$app/Quorilan_Update.log" ||
        fail "the download was over before the screenshot of the bars"
    wait_for 60 "the updater ending" ended "$updater_pid"
else
    wait_for 60 "the updater's run" grep -q '^.*LaunchModule : ' "$app/Quorilan_Update.log"
fi
grep -q 'LaunchModule : _ExecuteApp(Quorilan VPN) OK' "$app/Quorilan_Update.log" ||
    fail "the updater did not start the client again"
cmp -s "$app/Quorilan VPN" "$update_tree/update/Quorilan VPN" || fail "the new client was not installed"
if ! cmp -s "$app/Quorilan_Update" "$update_tree/update/Quorilan_Update" || [ ! -f "$app/Del.TMP" ]; then
    fail "the updater did not replace itself"
fi
cmp -s "$app/data/servers.dat" "$update_tree/update/servers.dat" || fail "the data file was not installed"
echo "   installed: the new signed client, the updater itself (its old file is Del.TMP), data/servers.dat"

step "the new client checks again (same version now) and shows its window"
if [ "$headless" = 0 ]; then
    # The person takes the rest of the journey; it ends when the client ends.
    echo "   log in with any ID and password, connect, disconnect, and close the window to end"
    while [ -n "$(journey_pids)" ]; do
        sleep 0.5
    done
    [ "$(requests /update/Update_Ver.txt)" = 2 ] || fail "the new client did not ask for the version again"
    [ "$(requests /serverlist.xml)" -ge 1 ] || fail "the new client did not load the server list"
    print_logs
    finished=1
    exit 0
fi
client_window="$(window_named '^Quorilan VPN$' 60)"
[ -n "$client_window" ] || fail "the new client's window did not appear"
client_pid="$(xdotool getwindowpid "$client_window")"
[ "$(requests /update/Update_Ver.txt)" = 2 ] || fail "the new client did not ask for the version again"
[ "$(requests /serverlist.xml)" -ge 1 ] || fail "the new client did not load the server list"
xdotool windowactivate --sync "$client_window" || fail "the client window could not be activated"
shot client-window

step "log in: the ID and password typed with real key presses"
click "$client_window" userid
xdotool type --delay 40 demo || fail "xdotool could not type"
xdotool key Tab || fail "xdotool could not press Tab"
xdotool type --delay 40 demo-password || fail "xdotool could not type"
shot login-typed

step "connect through the simulated VPN service: 서비스 접속 완료, the time counting"
connections="$XDG_RUNTIME_DIR/quorilan-dialup-$(id -u)/connections"
connections_up() { awk '$1 == "conn" && $4 == 0 && $6 != 0 { n++ } END { exit n ? 0 : 1 }' "$connections" 2>/dev/null; }
connections_none() { ! grep -q '^conn ' "$connections" 2>/dev/null; }
click "$client_window" connect
wait_for 30 "the connection coming up" connections_up
# The login is saved when the window has said "서비스 접속 완료".
wait_for 20 "the client taking the connection (its login saved)" registry_has UserID
elapsed_before="$(elapsed_pixels "$client_window")"
wait_for 10 "the time connected counting" elapsed_changed "$client_window"
wait_for 10 "the time connected counting on" elapsed_changed "$client_window"
shot connected

step "disconnect"
click "$client_window" disconnect
wait_for 20 "the hang-up" connections_none
shot disconnected

step "close: the caption button, and the question answered yes"
click "$client_window" close
wait_for 20 "the question 종료 하시겠습니까?" other_window_active "$client_window"
shot close-question
xdotool key y || fail "xdotool could not answer the question"
wait_for 30 "the client ending" ended "$client_pid"

print_logs
echo "every step of the journey happened; screenshots in $shots"
finished=1
