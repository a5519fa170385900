#!/usr/bin/python3
"""An HTTP server that never falls silent for long yet never finishes: after reading the request it
sends one byte of its answer every interval, in the head or in the body, for a minute.

Usage: trickle_http_server.py PORT head|body INTERVAL_MS
"""
import socket
import sys
import time


def serve(conn, where, interval):
    conn.settimeout(5)
    request = b""
    while b"\r\n\r\n" not in request:
        data = conn.recv(65536)
        if not data:
            return
        request += data
    if where == "body":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
    else:
        conn.sendall(b"HTTP/1.0 200 OK\r\nX-Slow: ")
    end = time.monotonic() + 60
    while time.monotonic() < end:
        conn.sendall(b"a")
        # Time itself is what this server tests: a byte at every interval keeps the client's
        # no-data limit from firing, so only its total deadline can end the request.
        time.sleep(interval)
    conn.sendall(b"\r\n\r\ndone" if where == "head" else b"done")


def main():
    port, where, interval = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]) / 1000.0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    print("listening", flush=True)
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn, where, interval)
        except OSError:
            pass  # the client hung up
        finally:
            conn.close()


if __name__ == "__main__":
    main()
