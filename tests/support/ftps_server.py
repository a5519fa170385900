#!/usr/bin/python3
"""pyftpdlib's TLS handler on a loopback port: explicit AUTH TLS, and nothing in the clear.

Usage: ftps_server.py HOST PORT ROOT USER PASSWORD CERT KEY [--debug]
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


class DataHandler(TLS_DTPHandler):
    """Takes a data connection whose client starts TLS before the transfer command.

    pyftpdlib takes anything readable on a data connection that has no transfer yet for a hang-up
    and closes it, and libcurl sends its ClientHello as soon as it has connected.
    """

    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        if not self.receive and not self._initialized:
            return False
        return super().readable()


def main():
    host, port, root, user, password, cert, key = sys.argv[1:8]
    config_logging(level=logging.DEBUG if "--debug" in sys.argv[8:] else logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = TLS_FTPHandler
    handler.dtp_handler = DataHandler
    handler.certfile = cert
    handler.keyfile = key
    handler.authorizer = authorizer
    # A client that would log in or fetch in the clear is turned away.
    handler.tls_control_required = True
    handler.tls_data_required = True
    FTPServer((host, int(port)), handler).serve_forever()


if __name__ == "__main__":
    main()
