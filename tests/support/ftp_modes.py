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
#   size-big           SIZE answers the size plus 1,000,000
#   size-small         SIZE answers half the size
#   retr-lie-big       the RETR reply states twice the size "(N bytes)"
#   retr-lie-small     the RETR reply states half the size
#   retr-commas        the RETR reply states the size with thousands separators "(1,048,576 bytes)"
#   retr-20digits      the RETR reply states "(99999999999999999999 bytes)"
#   close-early        each RETR sends at most a chunk from its position, closes the data connection
#                      and 0.3 s later replies "426 ... transfer aborted" (the last chunk of the file
#                      ends with 226)
#   drop-early         as close-early, but the control connection closes 0.3 s after the data
#                      connection, with no reply
#   stall-after        each RETR sends at most a chunk, then keeps the data connection open and silent
#                      (the last chunk of the file ends with 226)
#   close-zero         each RETR closes the data connection at once and replies 426 as close-early
#   retr-stall         each RETR replies 150, then sends nothing and keeps the data connection open
#   no-end-reply       after a file's data (RETR, not LIST) the data connection closes and no reply
#                      follows
#   chunk-N            the chunk of close-early and stall-after is N bytes (700000 without it)
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class LimitedProducer:
    """At most `limit` bytes of an open file, from where it stands."""

    def __init__(self, fd, limit):
        self.fd, self.left = fd, limit

    def more(self):
        if self.left <= 0:
            return b""
        data = self.fd.read(min(65536, self.left))
        self.left -= len(data)
        return data


class DataHandler(DTPHandler):
    """A data connection that may stay open and silent after its bytes, or end in 426."""

    def use_sendfile(self):
        # sendfile() would send the whole rest of the file, past the chunk.
        limited = getattr(self.cmd_channel, "stall_data", False) or getattr(self.cmd_channel, "abort_data", False)
        return not limited and DTPHandler.use_sendfile(self)

    def close_when_done(self):
        if not getattr(self.cmd_channel, "stall_data", False):
            DTPHandler.close_when_done(self)

    def handle_close(self):
        if getattr(self.cmd_channel, "silent_end", False) and not self._closed and not self.receive:
            self._resp = None
            self.close()
            return
        if getattr(self.cmd_channel, "abort_data", False) and not self._closed and not self.receive:
            # The reply comes a little after the close, as from a server that notices late: a
            # client sees the close first.
            self._resp = None
            self.close()
            command = self.cmd_channel

            def aborted():
                if command.connected and command.drop_control:
                    command.close()
                elif command.connected:
                    command.respond("426 Connection closed; transfer aborted.")

            command.ioloop.call_later(0.3, aborted)
            return
        DTPHandler.handle_close(self)


def stated_size(modes, size):
    """The size text a RETR reply states, or None."""
    if "retr-lie-big" in modes:
        return str(size * 2)
    if "retr-lie-small" in modes:
        return str(size // 2)
    if "retr-commas" in modes:
        return "{:,}".format(size)
    if "retr-20digits" in modes:
        return "9" * 20
    return None


def main():
    root, port, modes, log_path = sys.argv[1], int(sys.argv[2]), set(sys.argv[3].split(",")), sys.argv[4]
    chunk = 700000
    for mode in modes:
        if mode.startswith("chunk-"):
            chunk = int(mode[6:])

    class Handler(FTPHandler):
        dtp_handler = DataHandler
        retr_text = None
        abort_data = stall_data = False
        silent_end = False
        drop_control = "drop-early" in modes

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
            if self.retr_text and resp[:4] in ("125 ", "150 "):
                resp, self.retr_text = self.retr_text, None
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
            if ("size-big" in modes or "size-small" in modes) and os.path.isfile(path):
                size = os.path.getsize(path)
                self.respond("213 %d" % (size + 1000000 if "size-big" in modes else size // 2))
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
            self.abort_data = self.stall_data = False
            self.silent_end = "no-end-reply" in modes
            size = os.path.getsize(file) if os.path.isfile(file) else 0
            stated = stated_size(modes, size)
            if stated is not None:
                self.retr_text = "150 Opening BINARY mode data connection for %s (%s bytes)." % (
                    os.path.basename(file), stated)
            rest, limit = self._restart_position, None
            if "close-zero" in modes or "retr-stall" in modes:
                limit = 0
            elif ("close-early" in modes or "drop-early" in modes or "stall-after" in modes) and rest + chunk < size:
                limit = chunk
            if limit is None or rest > size:
                return FTPHandler.ftp_RETR(self, file)
            self.abort_data = "close-zero" in modes or "close-early" in modes or "drop-early" in modes
            self.stall_data = not self.abort_data
            self._restart_position = 0
            fd = open(file, "rb")
            fd.seek(rest)
            self.push_dtp_data(LimitedProducer(fd, limit), isproducer=True, file=fd, cmd="RETR")
            return file

        def ftp_LIST(self, path):
            self.silent_end = False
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
