#!/usr/bin/python3
# Linux side of the loopback peers of the network tests (see LoopbackPeers.h).
#
# Started by a test program under Wine with the port of a socket the program listens on; connects
# back to it and takes one command per line (fields separated by tabs), answering "OK ..." or
# "ERR <text>".  When the connection ends (the test program ended, crashed or was killed) every
# peer it started is stopped and this program leaves, so no server outlives its test.
#
#   NGINX <dir>               dir/nginx.conf.in with {{DIR}} and {{PORT1}}..{{PORT9}} replaced by
#                             dir and free ports -> dir/nginx.conf; answers "OK <id> <port>..."
#                             once every port takes connections.
#   REPLAY <case> <prefix>    serves the case file on a free port: "OK <id> <port>"; the n-th
#                             request read (from 1) is kept in <prefix><n>.req.
#   CERTS <dir>               makes a test CA (dir/ca.der), a server certificate for "localhost" and
#                             127.0.0.1 signed by it (dir/server.pem, dir/server.key) and a
#                             self-signed one (dir/self.pem, dir/self.key): "OK"
#   TLS <dir> <cert> <key> <args>  openssl s_server with that certificate (files of dir), its working
#                             folder dir, extra arguments separated by blanks: "OK <id> <port>"
#   TLSRELAY <port> <hex> <close>  forwards to that port; once the client has sent its first
#                             application record, the server's bytes are replaced by the hex bytes,
#                             then the relay closes (close 1) or keeps the connection open: "OK <id> <port>"
#   THROTTLE <file> <rates> [fault]  serves the file (GET, one Range of bytes=a- or a-b, keep-alive) on a free port,
#                             each TCP connection paced at its own rate: the n-th accepted takes
#                             the n-th of the comma-separated bytes/s (cycling; 0 = unpaced);
#                             answers "OK <id> <port>".  A fault spoils every range reply that
#                             starts after byte 0: "shift" starts it (Content-Range and data) one
#                             byte after the byte asked; "short" closes the connection halfway
#                             through its body.
#   TINYPROXY <dir> <user> <password>  tinyproxy on a free port, its log in dir/tinyproxy.out, with
#                             Basic proxy login when a user is given: "OK <id> <port>"
#   SQUID <dir> <user> <password> [ftp]  squid on a free port with Basic proxy login
#                             (basic_ncsa_auth) when a user is given; one "method URL status" line
#                             per request in dir/requests.log: "OK <id> <port>"; with "ftp" also
#                             its native FTP relay (ftp_port) on a second port: "OK <id> <port> <ftp>"
#   FTP <dir> <user> <password>  pyftpdlib serving dir to that login on a free port: "OK <id> <port>"
#   VSFTPD <dir> <root> <lines>  vsftpd serving root to anonymous logins on a free port of 127.0.0.1,
#                             its configuration, log and protocol log in dir, the lines ('|'
#                             between them) added to its configuration: "OK <id> <port>"
#   PROFTPD <dir> <root> <lines> the same with proftpd (the package unpacked beside the build)
#   FTPMODE <dir> <root> <mode>  pyftpdlib serving root to anonymous logins, changed as the mode
#                             says (tests/support/ftp_modes.py): "OK <id> <port>"
#   RTMPSCRIPT <dir> <flv> <modes>  tests/support/rtmp_peer.py serving the FLV file, changed as the
#                             modes say, its files in dir: "OK <id> <port>"
#   RTMPSRV <dir>             rtmpdump's rtmpsrv (which takes only port 1935) in a network namespace
#                             of its own, reached through a relay on a free port; what it prints
#                             goes to dir/rtmpsrv.out: "OK <id> <port>"
#   RUN <dir> <out> <tool> <arg>...  runs flvmeta, rtmpdump or openssl in dir with the arguments, its output
#                             in <out>, and waits for it: "OK <exit code>"
#   MMS <dir> <asf> <modes>   our MMS over TCP server (tests/support/mms_peer.py) serving the ASF
#                             file, changed by the comma-separated modes: "OK <id> <port>"
#   FFMPEG <arg>...           runs ffmpeg with the arguments (fixtures made at test time): "OK" or
#                             "ERR" with its error text
#   FFPROBE <out> <arg>...    runs ffprobe with the arguments, its output in the file out: "OK"
#   MMSCLIENT <dir> <url> <out>  the libmms client (tests/support/mms_client.c, built once into
#                             dir) fetches the address into out: "OK <what it printed>" or "ERR"
#   STOP <id>                 stops that peer.
#   XDOTOOL <arg>...          runs xdotool on this display with the arguments and waits for it:
#                             "OK" or "ERR" with its exit code and error text.
#
# Case files: one command per line, "#" starts a comment line.
#   connection        the lines after it are the script of the next accepted connection; later
#                     connections replay the last script
#   request           read a request head (and a body of its Content-Length) and keep it
#   record            read one TLS record and keep it
#   send <text>       send the text; escapes \r \n \t \\ \xNN, nothing added
#   line <text>       the text and CR LF
#   repeat <n> <cmd>  a send, line or fill command n times
#   fill <n> <text>   n bytes of the text repeated
#   delay <ms>        wait
#   close             close now (the end of a script closes too)
#   reset             close with a reset
#   drain             wait until the client closes
#   await <n>         wait until n connections of this peer have ended (another connection's
#                     close orders this one's next step after it)
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mms_peer  # noqa: E402

READY_DEADLINE = 15.0
STOP_DEADLINE = 5.0
CLIENT_IDLE_DEADLINE = 30.0
LIFETIME = 900.0  # longer than any test's time-out
NGINX = "/usr/sbin/nginx"
OPENSSL = "/usr/bin/openssl"
TINYPROXY = "/usr/bin/tinyproxy"
SQUID = "/usr/sbin/squid"
PYFTPD_PYTHON = "/usr/bin/python3"  # Debian's python3-pyftpdlib is for the system python
SQUID_AUTH = "/usr/lib/squid/basic_ncsa_auth"
VSFTPD = "/usr/sbin/vsftpd"
RTMPSRV = "/usr/sbin/rtmpsrv"
RTMPSRV_PORT = 1935
TOOLS = {"flvmeta": "/usr/bin/flvmeta", "rtmpdump": "/usr/bin/rtmpdump", "openssl": OPENSSL}
TOOL_DEADLINE = 240.0
FFMPEG = "/usr/bin/ffmpeg"
FFPROBE = "/usr/bin/ffprobe"
MEDIA_DEADLINE = 120.0
HERE = os.path.dirname(os.path.abspath(__file__))
# proftpd cannot be installed beside vsftpd: scripts/setup.sh unpacks its package beside the build.
PROFTPD_CANDIDATES = [os.path.join(HERE, "../../build/peers/proftpd/usr/sbin/proftpd"), "/usr/sbin/proftpd"]


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1.0):
            return True
    except OSError:
        return False


def tail(path, lines=20):
    try:
        with open(path, "r", errors="replace") as f:
            return " | ".join(f.read().splitlines()[-lines:])
    except OSError:
        return "(no log)"


def spawn_until_ready(args, log_path, ports, cwd=None):
    # Starts the program with its output added to log_path: (process, whether all ports accepted
    # before it ended or the deadline passed).
    log = open(log_path, "ab")
    process = subprocess.Popen(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               start_new_session=True)
    log.close()
    deadline = time.monotonic() + READY_DEADLINE
    while time.monotonic() < deadline and process.poll() is None:
        if all(accepts(p) for p in ports):
            return process, True
        time.sleep(0.02)
    return process, False


class NginxPeer:
    def __init__(self, folder):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.process = None
        self.ports = []

    def start(self):
        with open(self.folder + "nginx.conf.in") as f:
            template = f.read()
        count = max([int(n) for n in re.findall(r"\{\{PORT(\d)\}\}", template)] + [0])
        for name in ("tmp", "tmp/body", "tmp/proxy", "tmp/fastcgi", "tmp/uwsgi", "tmp/scgi"):
            os.makedirs(self.folder + name, exist_ok=True)
        error = "nginx did not start"
        for _attempt in range(3):  # a port taken between choosing and binding: choose again
            self.ports = [free_port() for _ in range(count)]
            conf = template.replace("{{DIR}}", self.folder)
            for i, port in enumerate(self.ports):
                conf = conf.replace("{{PORT%d}}" % (i + 1), str(port))
            with open(self.folder + "nginx.conf", "w") as f:
                f.write(conf)
            self.process, ready = spawn_until_ready(
                [NGINX, "-p", self.folder, "-c", self.folder + "nginx.conf", "-e", self.folder + "error.log"],
                self.folder + "nginx.out", self.ports)
            if ready:
                return "OK %s" % " ".join(str(p) for p in self.ports)
            error = "nginx did not start: " + tail(self.folder + "error.log") + " " + tail(self.folder + "nginx.out")
            self.stop()
            if "in use" not in error:
                break
        return "ERR " + error

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(STOP_DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x" and re.fullmatch(r"[0-9A-Fa-f]{2}", text[i + 2:i + 4]):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\", "0": b"\0"}.get(n, n.encode("latin-1"))
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


def parse_case(path):
    scripts = [[]]
    with open(path, "r", encoding="latin-1") as f:
        for raw in f.read().splitlines():
            line = raw.rstrip("\r")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            word, _, rest = line.lstrip().partition(" ")
            if word == "connection":
                if scripts[-1]:
                    scripts.append([])
                continue
            if word not in ("request", "record", "send", "line", "repeat", "fill", "delay", "close", "reset", "drain", "await"):
                raise ValueError("unknown case command: " + line)
            scripts[-1].append((word, rest))
    return scripts


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    m = re.search(rb"\r\ncontent-length:[ \t]*(\d+)", head, re.I)
    want = int(m.group(1)) if m else 0
    while len(body) < want:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def read_record(conn):
    head = read_exactly(conn, 5)
    if len(head) < 5:
        return head
    return head + read_exactly(conn, struct.unpack(">H", head[3:5])[0])


def run_openssl(args, cwd):
    result = subprocess.run([OPENSSL] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError("openssl %s: %s" % (args[0], result.stderr.decode(errors="replace")[-400:]))


def make_certs(folder):
    d = folder if folder.endswith("/") else folder + "/"
    with open(d + "server.ext", "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n")
    with open(d + "ca.ext", "w") as f:
        f.write("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
    run_openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                 "-days", "2", "-subj", "/CN=Orvex Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"], d)
    run_openssl(["x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der"], d)
    run_openssl(["req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                 "-subj", "/CN=localhost"], d)
    run_openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-out", "server.pem", "-days", "2", "-extfile", "server.ext"], d)
    run_openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out", "self.pem",
                 "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"], d)
    return "OK"


class TlsServerPeer:
    def __init__(self, folder, cert, key, extra):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.cert, self.key, self.extra = cert, key, [a for a in extra.split(" ") if a]
        self.process = None

    def start(self):
        for _attempt in range(3):
            port = free_port()
            self.process, ready = spawn_until_ready(
                [OPENSSL, "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", self.folder + self.cert,
                 "-key", self.folder + self.key, "-quiet"] + self.extra,
                self.folder + "s_server.out", [port], cwd=self.folder)
            if ready:
                return "OK %d" % port
            self.stop()
        return "ERR s_server did not start: " + tail(self.folder + "s_server.out")

    def stop(self):
        NginxPeer.stop(self)


def records(buffer):
    # Complete records at the start of buffer: (types, bytes used).
    types, at = [], 0
    while len(buffer) - at >= 5:
        length = struct.unpack(">H", buffer[at + 3:at + 5])[0]
        if len(buffer) - at < 5 + length:
            break
        types.append(buffer[at])
        at += 5 + length
    return types, at


class TinyproxyPeer:
    def __init__(self, folder, user, password):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.user, self.password = user, password
        self.process = None

    def start(self):
        for _attempt in range(3):
            port = free_port()
            with open(self.folder + "tinyproxy.conf", "w") as f:
                f.write("Port %d\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\nMaxClients 32\n"
                        "DisableViaHeader Yes\n" % port)
                if self.user:
                    f.write("BasicAuth %s %s\n" % (self.user, self.password))
            self.process, ready = spawn_until_ready([TINYPROXY, "-d", "-c", self.folder + "tinyproxy.conf"],
                                                    self.folder + "tinyproxy.out", [port])
            if ready:
                return "OK %d" % port
            self.stop()
        return "ERR tinyproxy did not start: " + tail(self.folder + "tinyproxy.out")

    def stop(self):
        NginxPeer.stop(self)


class SquidPeer:
    # squid will not run as root and its user cannot reach the test's folder: it works in a folder
    # of its own, whose request log the test's folder links to.
    def __init__(self, folder, user, password, ftp=False):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.user, self.password = user, password
        self.process = None
        self.work = None
        self.service = "orx"
        self.ftp = ftp

    def start(self):
        self.work = tempfile.mkdtemp(prefix="orx-squid-") + "/"
        os.chmod(self.work, 0o777)
        for name in ("requests.log", "cache.log"):
            link = self.folder + name
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(self.work + name, link)
        auth = ""
        if self.user:
            digest = subprocess.run(["openssl", "passwd", "-apr1", self.password], capture_output=True,
                                    check=True).stdout.decode().strip()
            with open(self.work + "passwd", "w") as f:
                f.write("%s:%s\n" % (self.user, digest))
            os.chmod(self.work + "passwd", 0o644)
            auth = ("auth_param basic program %s %spasswd\nauth_param basic realm orx\n"
                    "acl authed proxy_auth REQUIRED\nhttp_access allow authed\n" % (SQUID_AUTH, self.work))
        else:
            auth = "acl local src 127.0.0.1\nhttp_access allow local\n"
        for _attempt in range(3):
            port = free_port()
            ftp_port = free_port() if self.ftp else 0
            with open(self.work + "squid.conf", "w") as f:
                if ftp_port:
                    f.write("ftp_port 127.0.0.1:%d\n" % ftp_port)
                f.write("http_port 127.0.0.1:%d\npid_filename %ssquid.pid\ncache_log %scache.log\n"
                        "logformat orx %%rm %%ru %%>Hs\naccess_log stdio:%srequests.log orx\n"
                        "cache deny all\ncoredump_dir %s\nnetdb_filename none\nshutdown_lifetime 0 seconds\n"
                        "dns_nameservers 127.0.0.1\nftp_passive on\n%shttp_access deny all\n"
                        % (port, self.work, self.work, self.work, self.work, auth))
            # A service name of its own: squid names its shared memory after it.
            self.service = "orx%d" % port
            ports = [port] + ([ftp_port] if ftp_port else [])
            self.process, ready = spawn_until_ready([SQUID, "-N", "-n", self.service, "-f", self.work + "squid.conf"],
                                                    self.work + "squid.out", ports)
            if ready:
                return "OK " + " ".join(str(p) for p in ports)
            self.stop_process()
        answer = "ERR squid did not start: " + tail(self.work + "cache.log")
        self.stop()
        return answer

    def stop_process(self):
        NginxPeer.stop(self)
        for name in ("metadata", "queues", "readers"):
            try:
                os.remove("/dev/shm/%s-cf__%s.shm" % (self.service, name))
            except OSError:
                pass

    def stop(self):
        self.stop_process()
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)
            self.work = None


class FtpPeer:
    def __init__(self, folder, user, password):
        self.folder = folder
        self.user, self.password = user, password
        self.process = None

    def start(self):
        for _attempt in range(3):
            port = free_port()
            self.process, ready = spawn_until_ready(
                [PYFTPD_PYTHON, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(port), "-d", self.folder,
                 "-u", self.user, "-P", self.password], self.folder.rstrip("/") + ".ftp.out", [port])
            if ready:
                return "OK %d" % port
            NginxPeer.stop(self)
        return "ERR pyftpdlib did not start"

    def stop(self):
        NginxPeer.stop(self)


def config_lines(text):
    return [line for line in text.split("|") if line.strip()]


class VsftpdPeer:
    """Debian's vsftpd, anonymous logins only, in the foreground with its own configuration."""

    def __init__(self, folder, root, extra):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.root = root
        self.extra = config_lines(extra)
        self.process = None

    def start(self):
        empty = self.folder + "empty"
        os.makedirs(empty, exist_ok=True)
        os.chmod(empty, 0o755)
        os.chmod(self.root, 0o755)  # the anonymous user reads it, and must not write its top
        for _attempt in range(3):
            port = free_port()
            lines = ["listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", "listen_port=%d" % port,
                     "background=NO", "anonymous_enable=YES", "no_anon_password=YES", "anon_root=" + self.root,
                     "local_enable=NO", "write_enable=NO", "dirmessage_enable=NO", "xferlog_enable=YES",
                     "xferlog_std_format=NO", "log_ftp_protocol=YES", "vsftpd_log_file=" + self.folder + "vsftpd.log",
                     "secure_chroot_dir=" + empty, "connect_from_port_20=NO", "seccomp_sandbox=NO",
                     "ftp_username=ftp", "idle_session_timeout=120", "data_connection_timeout=120",
                     "max_per_ip=0", "max_clients=0", "pasv_addr_resolve=NO"] + self.extra
            with open(self.folder + "vsftpd.conf", "w") as f:
                f.write("\n".join(lines) + "\n")
            self.process, ready = spawn_until_ready([VSFTPD, self.folder + "vsftpd.conf"], self.folder + "vsftpd.out",
                                                    [port])
            if ready:
                return "OK %d" % port
            NginxPeer.stop(self)
        return "ERR vsftpd did not start: " + tail(self.folder + "vsftpd.out")

    def stop(self):
        NginxPeer.stop(self)


class ProftpdPeer:
    """proftpd from its unpacked package, anonymous logins to root, in the foreground."""

    def __init__(self, folder, root, extra):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.root = root
        self.extra = config_lines(extra)
        self.process = None

    def start(self):
        binary = next((p for p in PROFTPD_CANDIDATES if os.path.exists(p)), None)
        if not binary:
            return "ERR proftpd is not there: run scripts/setup.sh"
        os.chmod(self.root, 0o755)
        for _attempt in range(3):
            port = free_port()
            d = self.folder
            lines = ['ServerName "orx test"', "ServerType standalone", "DefaultServer on", "Port %d" % port,
                     "DefaultAddress 127.0.0.1", "SocketBindTight on", "UseIPv6 off", "User nobody", "Group nogroup",
                     "PidFile " + d + "proftpd.pid", "ScoreboardFile " + d + "proftpd.scoreboard",
                     "DelayTable none", "WtmpLog off", "UseReverseDNS off",
                     "SystemLog " + d + "system.log", "TransferLog " + d + "xfer.log",
                     "ExtendedLog " + d + "commands.log ALL", "RequireValidShell off", "MaxInstances 64",
                     "TimeoutIdle 120", "TimeoutNoTransfer 120"] + self.extra + [
                     "<Anonymous " + self.root + ">", "User ftp", "Group nogroup", "UserAlias anonymous ftp",
                     "RequireValidShell off", "<Limit WRITE>", "DenyAll", "</Limit>", "</Anonymous>"]
            with open(d + "proftpd.conf", "w") as f:
                f.write("\n".join(lines) + "\n")
            self.process, ready = spawn_until_ready([binary, "-n", "-q", "-c", d + "proftpd.conf"],
                                                    d + "proftpd.out", [port])
            if ready:
                return "OK %d" % port
            NginxPeer.stop(self)
        return "ERR proftpd did not start: " + tail(self.folder + "proftpd.out") + " " + tail(self.folder + "system.log")

    def stop(self):
        NginxPeer.stop(self)


class FtpModePeer:
    """pyftpdlib changed by one of the modes of ftp_modes.py, for replies no daemon gives on demand."""

    def __init__(self, folder, root, mode):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.root, self.mode = root, mode
        self.process = None

    def start(self):
        for _attempt in range(3):
            port = free_port()
            self.process, ready = spawn_until_ready(
                [PYFTPD_PYTHON, os.path.join(HERE, "ftp_modes.py"), self.root, str(port), self.mode,
                 self.folder + "commands.log"], self.folder + "ftpmode.out", [port])
            if ready:
                return "OK %d" % port
            NginxPeer.stop(self)
        return "ERR the pyftpdlib peer did not start: " + tail(self.folder + "ftpmode.out")

    def stop(self):
        NginxPeer.stop(self)


class RtmpScriptPeer:
    """tests/support/rtmp_peer.py: the RTMP cases no real server gives on demand."""

    def __init__(self, folder, flv, modes):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.flv, self.modes = flv, modes
        self.process = None

    def start(self):
        for _attempt in range(3):
            port = free_port()
            self.process, ready = spawn_until_ready(
                [sys.executable, os.path.join(HERE, "rtmp_peer.py"), self.folder, self.flv, str(port), self.modes],
                self.folder + "rtmp_peer.out", [port])
            if ready:
                return "OK %d" % port
            NginxPeer.stop(self)
        return "ERR the RTMP peer did not start: " + tail(self.folder + "rtmp_peer.out")

    def stop(self):
        NginxPeer.stop(self)


class RtmpsrvPeer:
    """rtmpsrv binds 0.0.0.0:1935 and nothing else: it runs in a network namespace of its own, and a
    relay inside that namespace serves a listener made here, on a free port of this namespace."""

    def __init__(self, folder):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.process = None

    def start(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        port = listener.getsockname()[1]
        ready = self.folder + "rtmpsrv.ready"
        if os.path.exists(ready):
            os.remove(ready)
        log = open(self.folder + "relay.out", "ab")
        self.process = subprocess.Popen(
            ["unshare", "-n", sys.executable, os.path.abspath(__file__), "--rtmpsrv-inside",
             str(listener.fileno()), self.folder], pass_fds=[listener.fileno()], stdin=subprocess.DEVNULL,
            stdout=log, stderr=log, start_new_session=True)
        log.close()
        listener.close()
        deadline = time.monotonic() + READY_DEADLINE
        while time.monotonic() < deadline and self.process.poll() is None:
            if os.path.exists(ready):
                return "OK %d" % port
            time.sleep(0.02)
        self.stop()
        return "ERR rtmpsrv did not start: " + tail(self.folder + "relay.out")

    def stop(self):
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(STOP_DEADLINE)
            except (OSError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except OSError:
                    pass
                self.process.wait()
        self.process = None


def rtmpsrv_inside(fd, folder):
    # In the new namespace: loopback up, rtmpsrv on its port (its standard input held open: at the
    # end of its input it would spin), then every connection of the listener relayed to it.
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    out = open(folder + "rtmpsrv.out", "wb")
    server = subprocess.Popen(["stdbuf", "-o0", "-e0", RTMPSRV], cwd=folder, stdin=subprocess.PIPE, stdout=out,
                              stderr=subprocess.STDOUT)
    signal.signal(signal.SIGTERM, lambda *_: (server.kill(), os._exit(0)))
    deadline = time.monotonic() + READY_DEADLINE
    while not accepts(RTMPSRV_PORT):
        if time.monotonic() > deadline or server.poll() is not None:
            server.kill()
            sys.exit(2)
        time.sleep(0.02)
    open(folder + "rtmpsrv.ready", "w").close()
    listener = socket.socket(fileno=fd)

    def pump(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    while True:
        client, _ = listener.accept()
        upstream = socket.create_connection(("127.0.0.1", RTMPSRV_PORT), timeout=READY_DEADLINE)
        upstream.settimeout(None)
        threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
        threading.Thread(target=pump, args=(upstream, client), daemon=True).start()


def run_tool(fields):
    folder, out, tool = fields[1], fields[2], fields[3]
    if tool not in TOOLS:
        return "ERR unknown tool " + tool
    with open(out, "wb") as f:
        done = subprocess.run([TOOLS[tool]] + fields[4:], cwd=folder, stdin=subprocess.DEVNULL, stdout=f,
                              stderr=subprocess.STDOUT, timeout=TOOL_DEADLINE)
    return "OK %d" % done.returncode


class ListeningPeer:
    # A peer of our own: its listener answers on a thread, each connection by accept_loop.
    def start(self):
        threading.Thread(target=self.accept_loop, daemon=True).start()
        return "OK %d" % self.listener.getsockname()[1]


class TlsRelayPeer(ListeningPeer):
    def __init__(self, port, hexbytes, close):
        self.target = int(port)
        self.inject = bytes.fromhex(hexbytes)
        self.close_after = close == "1"
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.stopped = False
        self.open = []

    def accept_loop(self):
        while not self.stopped:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        server = socket.create_connection(("127.0.0.1", self.target), timeout=READY_DEADLINE)
        self.open += [client, server]
        tampered = threading.Event()

        def upstream():
            pending = b""
            try:
                while True:
                    chunk = client.recv(65536)
                    if not chunk:
                        break
                    pending += chunk
                    types, used = records(pending)
                    if 0x17 in types:
                        tampered.set()
                        client.sendall(self.inject)
                        if self.close_after:
                            client.shutdown(socket.SHUT_RDWR)
                        return
                    server.sendall(pending[:used])
                    pending = pending[used:]
            except OSError:
                pass

        def downstream():
            try:
                while not tampered.is_set():
                    chunk = server.recv(65536)
                    if not chunk or tampered.is_set():
                        break
                    client.sendall(chunk)
            except OSError:
                pass

        threading.Thread(target=downstream, daemon=True).start()
        upstream()

    def stop(self):
        self.stopped = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for s in self.open:
            try:
                s.shutdown(socket.SHUT_RDWR)  # wakes a thread blocked on it, which close alone does not
                s.close()
            except OSError:
                pass


class ReplayPeer(ListeningPeer):
    def __init__(self, case, prefix):
        self.scripts = parse_case(case)
        self.prefix = prefix
        self.requests = 0
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.connections = 0
        self.ended = 0
        self.ended_changed = threading.Condition(self.lock)
        self.open = set()
        self.stopped = False

    def accept_loop(self):
        while not self.stopped:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            script = self.scripts[min(self.connections, len(self.scripts) - 1)]
            self.connections += 1
            with self.lock:
                self.open.add(conn)
            threading.Thread(target=self.serve, args=(conn, script), daemon=True).start()

    def keep_request(self, data):
        with self.lock:
            self.requests += 1
            n = self.requests
        with open("%s%d.req" % (self.prefix, n), "wb") as f:
            f.write(data)

    def run_step(self, conn, word, rest):
        if word == "request":
            self.keep_request(read_request(conn))
        elif word == "record":
            self.keep_request(read_record(conn))
        elif word == "send":
            conn.sendall(unescape(rest))
        elif word == "line":
            conn.sendall(unescape(rest) + b"\r\n")
        elif word == "fill":
            count, _, text = rest.partition(" ")
            unit = unescape(text) or b"."
            n = int(count)
            conn.sendall((unit * (n // len(unit) + 1))[:n])
        elif word == "repeat":
            count, _, command = rest.partition(" ")
            inner, _, inner_rest = command.partition(" ")
            for _ in range(int(count)):
                self.run_step(conn, inner, inner_rest)
        elif word == "delay":
            time.sleep(int(rest) / 1000.0)
        elif word == "drain":
            conn.settimeout(CLIENT_IDLE_DEADLINE)
            while conn.recv(65536):
                pass
        elif word == "await":
            with self.ended_changed:
                self.ended_changed.wait_for(lambda: self.ended >= int(rest) or self.stopped, CLIENT_IDLE_DEADLINE)
        return word not in ("close", "reset")

    def serve(self, conn, script):
        conn.settimeout(CLIENT_IDLE_DEADLINE)
        try:
            for word, rest in script:
                if word == "reset":
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                if not self.run_step(conn, word, rest):
                    break
        except OSError:
            pass
        finally:
            conn.close()
            with self.lock:
                self.open.discard(conn)
                self.ended += 1
                self.ended_changed.notify_all()

    def stop(self):
        self.stopped = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
        except OSError:
            pass
        self.listener.close()
        with self.lock:
            for conn in list(self.open):
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


class ThrottlePeer(ListeningPeer):
    """Paces each TCP connection, not each request, so that small ranges get no fresh credit."""

    BLOCK = 16384

    def __init__(self, path, rates, fault=""):
        self.path = path
        self.fault = fault
        self.size = os.path.getsize(path)
        self.rates = [int(r) for r in rates.split(",") if r.strip()] or [0]
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.connections = 0
        self.stopped = False
        self.open = set()
        self.lock = threading.Lock()

    def accept_loop(self):
        while not self.stopped:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            rate = self.rates[self.connections % len(self.rates)]
            self.connections += 1
            with self.lock:
                self.open.add(conn)
            threading.Thread(target=self.serve, args=(conn, rate), daemon=True).start()

    def serve(self, conn, rate):
        # Keep-alive: requests follow one another on the connection, all paced by its one rate.
        conn.settimeout(CLIENT_IDLE_DEADLINE)
        began = time.monotonic()
        sent = 0
        try:
            while not self.stopped:
                head = read_request(conn)
                if b"\r\n\r\n" not in head:
                    return
                sent = self.answer(conn, head, rate, began, sent)
                if sent < 0:
                    return
        except OSError:
            pass
        finally:
            with self.lock:
                self.open.discard(conn)
            conn.close()

    def answer(self, conn, head, rate, began, sent):
        m = re.search(rb"\r\nrange:[ \t]*bytes=(\d+)-(\d*)", head, re.I)
        first, last = 0, self.size - 1
        if m:
            first = int(m.group(1))
            if m.group(2):
                last = min(int(m.group(2)), self.size - 1)
        if m and first >= self.size:
            conn.sendall(b"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n")
            return sent
        spoiled = m is not None and first > 0 and self.fault
        if spoiled == "shift" and first + 1 < self.size:
            first += 1
        length = last - first + 1
        status = b"206 Partial Content" if m else b"200 OK"
        lines = [b"HTTP/1.1 " + status, b"Accept-Ranges: bytes", b"Content-Length: %d" % length]
        if m:
            lines.append(b"Content-Range: bytes %d-%d/%d" % (first, last, self.size))
        conn.sendall(b"\r\n".join(lines) + b"\r\n\r\n")
        if head[:5].upper() == b"HEAD ":
            return sent
        done = 0
        stop_at = (length + 1) // 2 if spoiled == "short" else length
        with open(self.path, "rb") as f:
            f.seek(first)
            while done < stop_at and not self.stopped:
                block = f.read(min(self.BLOCK, stop_at - done))
                if not block:
                    return -1
                conn.sendall(block)
                done += len(block)
                sent += len(block)
                if rate:
                    ahead = sent / rate - (time.monotonic() - began)
                    if ahead > 0:
                        time.sleep(ahead)
        return -1 if stop_at < length else sent

    def stop(self):
        self.stopped = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        with self.lock:
            for conn in list(self.open):
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def run_media_tool(fields):
    if fields[0] == "FFMPEG":
        args, out = [FFMPEG, "-v", "error", "-y"] + fields[1:], None
    else:
        args, out = [FFPROBE, "-v", "error"] + fields[2:], fields[1]
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=MEDIA_DEADLINE)
    if out:
        with open(out, "wb") as f:
            f.write(done.stdout)
    if done.returncode != 0:
        return "ERR %s %d: %s" % (fields[0].lower(), done.returncode, done.stderr.decode("utf-8", "replace").strip()[:500])
    return "OK"


def run_mms_client(folder, url, out):
    binary = os.path.join(folder, "mms_client")
    if not os.path.exists(binary):
        # Built beside the test's files: a name of its own, then moved, so two builds never meet.
        partial = binary + ".%d" % os.getpid()
        done = subprocess.run(["gcc", "-O1", "-o", partial, os.path.join(HERE, "mms_client.c"), "-lmms"],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=MEDIA_DEADLINE)
        if done.returncode != 0:
            return "ERR cannot build the libmms client: " + done.stderr.decode("utf-8", "replace")[:500]
        os.replace(partial, binary)
    done = subprocess.run([binary, url, out], stdin=subprocess.DEVNULL, capture_output=True, timeout=MEDIA_DEADLINE)
    text = (done.stdout + done.stderr).decode("utf-8", "replace").strip().replace("\n", " ")
    return ("OK " if done.returncode == 0 else "ERR libmms client %d: " % done.returncode) + text


def main():
    control = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=READY_DEADLINE)
    control.settimeout(None)
    peers = {}
    next_id = [1]
    stopping = threading.Event()

    def stop_all(*_):
        for peer in list(peers.values()):
            peer.stop()
        peers.clear()

    # However the test ends, its servers end with it.
    def watchdog():
        if not stopping.wait(LIFETIME):
            stop_all()
            os._exit(3)
    threading.Thread(target=watchdog, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: (stop_all(), os._exit(0)))

    reader = control.makefile("r", encoding="utf-8", newline="\n")
    control.sendall(b"HELLO %d\n" % os.getpid())
    for line in reader:
        fields = line.rstrip("\r\n").split("\t")
        try:
            if fields[0] == "NGINX":
                peer = NginxPeer(fields[1])
                answer = peer.start()
            elif fields[0] == "REPLAY":
                peer = ReplayPeer(fields[1], fields[2])
                answer = peer.start()
            elif fields[0] == "CERTS":
                answer, peer = make_certs(fields[1]), None
            elif fields[0] == "TLS":
                peer = TlsServerPeer(fields[1], fields[2], fields[3], fields[4] if len(fields) > 4 else "")
                answer = peer.start()
            elif fields[0] == "TLSRELAY":
                peer = TlsRelayPeer(fields[1], fields[2], fields[3])
                answer = peer.start()
            elif fields[0] == "TINYPROXY":
                peer = TinyproxyPeer(fields[1], fields[2] if len(fields) > 2 else "", fields[3] if len(fields) > 3 else "")
                answer = peer.start()
            elif fields[0] == "SQUID":
                peer = SquidPeer(fields[1], fields[2] if len(fields) > 2 else "", fields[3] if len(fields) > 3 else "",
                                 len(fields) > 4 and fields[4] == "ftp")
                answer = peer.start()
            elif fields[0] in ("VSFTPD", "PROFTPD", "FTPMODE"):
                kind = {"VSFTPD": VsftpdPeer, "PROFTPD": ProftpdPeer, "FTPMODE": FtpModePeer}[fields[0]]
                peer = kind(fields[1], fields[2], fields[3] if len(fields) > 3 else "")
                answer = peer.start()
            elif fields[0] == "FTP":
                peer = FtpPeer(fields[1], fields[2], fields[3])
                answer = peer.start()
            elif fields[0] == "RTMPSCRIPT":
                peer = RtmpScriptPeer(fields[1], fields[2], fields[3] if len(fields) > 3 else "")
                answer = peer.start()
            elif fields[0] == "RTMPSRV":
                peer = RtmpsrvPeer(fields[1])
                answer = peer.start()
            elif fields[0] == "RUN":
                answer, peer = run_tool(fields), None
            elif fields[0] == "THROTTLE":
                peer = ThrottlePeer(fields[1], fields[2], fields[3] if len(fields) > 3 else "")
                answer = peer.start()
            elif fields[0] == "XDOTOOL":
                done = subprocess.run(["xdotool"] + fields[1:], stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=READY_DEADLINE)
                answer = "OK" if done.returncode == 0 else "ERR xdotool %d: %s" % (
                    done.returncode, done.stderr.decode("utf-8", "replace").strip())
                peer = None
            elif fields[0] == "MMS":
                peer = mms_peer.MmsPeer(fields[1], fields[2], fields[3] if len(fields) > 3 else "")
                answer = peer.start()
            elif fields[0] in ("FFMPEG", "FFPROBE"):
                answer, peer = run_media_tool(fields), None
            elif fields[0] == "MMSCLIENT":
                answer, peer = run_mms_client(fields[1], fields[2], fields[3]), None
            elif fields[0] == "STOP":
                victim = peers.pop(int(fields[1]), None)
                if victim:
                    victim.stop()
                answer, peer = "OK", None
            else:
                answer, peer = "ERR unknown command " + fields[0], None
            if peer is not None and answer.startswith("OK"):
                peers[next_id[0]] = peer
                answer = "OK %d %s" % (next_id[0], answer[3:])
                next_id[0] += 1
        except Exception as e:  # the test sees the reason in its failure
            answer = "ERR %s: %s" % (type(e).__name__, e)
        control.sendall((answer.replace("\n", " ") + "\n").encode("utf-8"))
    stopping.set()
    stop_all()


if __name__ == "__main__":
    if len(sys.argv) > 3 and sys.argv[1] == "--rtmpsrv-inside":
        rtmpsrv_inside(int(sys.argv[2]), sys.argv[3])
    else:
        main()
