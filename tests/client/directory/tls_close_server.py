#!/usr/bin/python3
"""A TLS server on a loopback port that answers every request with the bytes of a file and then ends
the connection either properly (close_notify, "clean") or by closing the socket under TLS ("cut").

Usage: tls_close_server.py PORT CERT KEY RESPONSE_FILE clean|cut
"""
import socket
import ssl
import sys


def main():
    port, cert, key, response_file, mode = sys.argv[1:6]
    with open(response_file, "rb") as f:
        response = f.read()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(port)))
    server.listen(8)
    print("listening", flush=True)
    while True:
        connection, _ = server.accept()
        connection.settimeout(5)
        try:
            tls = context.wrap_socket(connection, server_side=True)
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = tls.recv(4096)
                if not chunk:
                    break
                request += chunk
            tls.sendall(response)
            if mode == "clean":
                tls.unwrap().close()
            else:
                tls.shutdown(socket.SHUT_RDWR)
                tls.close()
        except (OSError, ssl.SSLError) as error:
            print("connection failed:", error, flush=True)
            connection.close()


if __name__ == "__main__":
    main()
