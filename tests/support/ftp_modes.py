#!/usr/bin/python3
# An FTP server for the replies no daemon gives on demand: Debian's pyftpdlib serving a folder to
# anonymous logins on 127.0.0.1, changed by a mode.  Every command line it reads is appended to the
# log file (one line each).  Started by loopback_peers.py:
#   ftp_modes.py <root> <port> <mode> <command log>
# Modes (several joined by ','):
#   plain              no change
#   pasv-other         PASV replies name 127.0.0.2 (the server listens on 127.0.0.1 only)
#   no-pasv            PASV is refused (502): the client must use PORT
#   no-size            SIZE is refused (502): the size must come from the listing
#   list-eplf          LIST of a file answers one EPLF line for it
#   list-vms           LIST of a file answers one VMS line for it (no size in it)
#   endless-list       LIST sends lines without end
#   no-rest            REST is refused (502)
#   ignore-rest        REST is accepted, and RETR still starts at byte 0
#   split              every reply goes out in two pieces, the first three bytes alone
#   greeting-4digit    the greeting's code has four digits
#   greeting-nolf      the greeting is 1023 bytes without a line feed, and the server waits
#   limit2             at most two connections from one address ("421" for the others)
#   refuse-421         every connection is greeted with 421 and closed
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, port, modes, log_path = sys.argv[1], int(sys.argv[2]), set(sys.argv[3].split(",")), sys.argv[4]

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            with open(log_path, "a", encoding="latin-1") as f:
                f.write(line + "\n")
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def handle(self):
            if "greeting-4digit" in modes:
                self.push("2201 The greeting has four digits\r\n")
                return
            if "refuse-421" in modes:
                self.push("421 Service not available, closing control connection.\r\n")
                self.close_when_done()
                return
            if "greeting-nolf" in modes:
                self.push("220 " + "x" * 1019)
                return
            FTPHandler.handle(self)

        def respond(self, resp, logfun=None):
            if "split" in modes:
                data = (resp + "\r\n").encode("utf-8", "replace")
                try:
                    self.socket.setblocking(True)
                    self.socket.sendall(data[:3])
                    time.sleep(0.03)
                    self.socket.sendall(data[3:])
                finally:
                    self.socket.setblocking(False)
                return
            FTPHandler.respond(self, resp) if logfun is None else FTPHandler.respond(self, resp, logfun)

        def ftp_PASV(self, line):
            if "no-pasv" in modes:
                self.respond("502 PASV not here.")
                return
            FTPHandler.ftp_PASV(self, line)

        def ftp_SIZE(self, path):
            if "no-size" in modes:
                self.respond("502 SIZE not here.")
                return
            FTPHandler.ftp_SIZE(self, path)

        def ftp_REST(self, line):
            if "no-rest" in modes:
                self.respond("502 REST not here.")
                return
            FTPHandler.ftp_REST(self, line)

        def ftp_RETR(self, file):
            if "ignore-rest" in modes:
                self._restart_position = 0
            return FTPHandler.ftp_RETR(self, file)

        def ftp_LIST(self, path):
            if "endless-list" in modes:
                def lines():
                    n = 0
                    while True:
                        n += 1
                        yield ("-rw-r--r-- 1 ftp ftp %d Jan 15 2020 other%d.bin\r\n" % (n, n)).encode() * 64
                self.push_dtp_data(BufferedIteratorProducer(lines()), isproducer=True, cmd="LIST")
                return path
            if ("list-eplf" in modes or "list-vms" in modes) and os.path.isfile(path):
                name = os.path.basename(path)
                size = os.path.getsize(path)
                if "list-eplf" in modes:
                    text = "+i1.2,m1579046400,r,s%d,\t%s\r\n" % (size, name)
                else:
                    text = "%s;1 %d 15-JAN-2020 10:20 [SYSTEM] (RWED,RWED,RE,)\r\n" % (name.upper(), size // 512 + 1)
                self.push_dtp_data(text.encode("latin-1"), cmd="LIST")
                return path
            return FTPHandler.ftp_LIST(self, path)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    if "pasv-other" in modes:
        Handler.masquerade_address = "127.0.0.2"
    server = FTPServer(("127.0.0.1", port), Handler)
    if "limit2" in modes:
        server.max_cons_per_ip = 2
    server.serve_forever()


if __name__ == "__main__":
    main()
