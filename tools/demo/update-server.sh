# shellcheck shell=bash
# Sourced by the journey: the update server. A local nginx on a free loopback port serves a module
# set signed with the demo key: the new client (a stripped copy of the real one, newer than the
# installed client), the updater itself, a data file big enough to watch the bars move, and the
# version file that lists them. Sets "update_port" and "update_tree".
# Usage: start_update_server <client> <updater>   (needs $work, $demo, $build, the array pids and
# the function wait_for)
start_update_server() {
    local client="$1" updater="$2"
    update_tree="$work/update-server"
    mkdir -p "$update_tree/update" "$work/nginx"
    # Stripped, as a package ships them; the signature block goes after the ELF image, which the
    # loader never reads, so the signed copy still runs.
    objcopy --strip-debug "$client" "$update_tree/update/Quorilan VPN"
    objcopy --strip-debug "$updater" "$update_tree/update/Quorilan_Update"
    head -c 12000000 /dev/urandom >"$update_tree/update/servers.dat"
    "$build/tools/qvpn_sign_module" sign "$demo/demo-publisher.key" \
        "$update_tree/update/Quorilan VPN" "$update_tree/update/Quorilan_Update" >/dev/null
    # The client is fetched because the server's copy is newer than the installed one; the updater
    # and the data file because their option letters say so.
    cat >"$update_tree/update/Update_Ver.txt" <<'VERSION'
; Quorilan demo update: local path | path on the server | options
Quorilan VPN|update/Quorilan VPN|E
Quorilan_Update|update/Quorilan_Update|S
data\servers.dat|update/servers.dat|F
VERSION

    update_port="$(free_port)"
    cat >"$work/nginx/nginx.conf" <<NGINX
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
        listen 127.0.0.1:$update_port;
        root $update_tree;
        # Slow enough to watch the bars fill and to catch them half way.
        limit_rate 3m;
    }
}
NGINX
    nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/stderr.log" &
    pids+=($!)
    wait_for 20 "the update server listening on port $update_port" port_open "$update_port"
}

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
