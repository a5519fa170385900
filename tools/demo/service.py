#!/usr/bin/python3
"""The demo service web server: what the client asks the service for, on a loopback port.

POST /update/Update_Ver.txt  -> the current client version text (bytes of --version-file, re-read
                                 at every request, so a demo can announce a new version mid-run)
POST /serverlist.xml          -> the server list, CP949, built from --servers or a built-in list
Every request is logged, one line each, to --log (and standard error): method, path, body.
The server speaks HTTP/1.0 and closes each connection after its answer, as the client expects.
"""

import argparse
import os
import socketserver
import sys
import time
from http.server import BaseHTTPRequestHandler
from xml.sax.saxutils import escape

DEFAULT_SERVERS = [
    ("K1-1 서울", "127.0.0.1"),
    ("K1-2 서울", "127.0.0.2"),
    ("K2-1 부산", "127.0.0.3"),
    ("C1-1 북경", "127.0.0.4"),
    ("C2-1 상해", "127.0.0.5"),
    ("J1-1 동경", "127.0.0.6"),
]

# A request head or body larger than this is refused: the client never sends one.
MAX_BODY = 64 * 1024


def server_list_document(servers):
    rows = "".join(
        "<datarow><server_name>%s</server_name><server_addr>%s</server_addr></datarow>\r\n"
        % (escape(name), escape(addr))
        for name, addr in servers
    )
    text = '<?xml version="1.0" encoding="euc-kr"?>\r\n<serverlist>\r\n%s</serverlist>\r\n' % rows
    return text.encode("cp949")


def read_servers(path):
    servers = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            name, _, addr = line.partition("|")
            servers.append((name, addr))
    return servers


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "QuorilanDemo/1.0"
    content_type = "text/plain"

    def log_message(self, fmt, *args):
        pass

    def record(self, body):
        line = "%s %s %s body=%r\n" % (
            time.strftime("%H:%M:%S"),
            self.command,
            self.path,
            body.decode("latin-1"),
        )
        sys.stderr.write(line)
        if self.server.log_path:
            with open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(line)

    def answer(self, status, content):
        self.send_response(status)
        self.send_header("Content-Type", self.content_type if status == 200 else "text/plain")
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        self.wfile.write(content)

    def do_POST(self):
        self.do_request()

    def do_GET(self):
        self.do_request()

    def do_request(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        if length < 0 or length > MAX_BODY:
            self.record(b"")
            self.answer(413, b"too large\r\n")
            return
        body = self.rfile.read(length) if length else b""
        self.record(body)
        path = self.path.split("?", 1)[0]
        if path.endswith("/update/Update_Ver.txt"):
            with open(self.server.version_file, "rb") as f:
                version = f.read()
            self.content_type = "text/plain"
            self.answer(200, version)
        elif path.endswith("/serverlist.xml"):
            servers = read_servers(self.server.servers_file) if self.server.servers_file else DEFAULT_SERVERS
            self.content_type = "text/xml"
            self.answer(200, server_list_document(servers))
        else:
            self.answer(404, b"not found\r\n")


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--version-file", required=True, help="bytes served as the client version")
    parser.add_argument("--servers", help="'name|address' lines, UTF-8; default: a built-in list")
    parser.add_argument("--log", help="file that gets one line per request")
    parser.add_argument("--port-file", help="file that gets the port once the server listens")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.version_file = args.version_file
    server.servers_file = args.servers
    server.log_path = args.log
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    sys.stderr.write("demo service on http://127.0.0.1:%d/\n" % port)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
