# MMS over TCP test server for the loopback peers (see loopback_peers.py): serves one ASF file,
# made by ffmpeg at test time, to every client that connects, and changes what it sends by modes
# (comma-separated):
#   gap=A-B        data packets A..B are never sent (the next packet carries its own number); the
#                  mode may be given more than once
#   strip-padding  data packets go without their trailing zero bytes
#   eos=N          the stream ends (0x1E) before packet N, every time it gets there
#   eos-once=N     the same, only the first time
#   ping           a ping (0x1B) before the reply to start-playing and every 50 packets
#   interim        0x21 before the reply to start-playing
#   login          the open-file reply is 0x80070005 (access denied)
#   notfound       the open-file reply is 0x80070002 (no such file)
#   ntlm=USER      the server asks for NTLM: a challenge, the client's tokens, then the file only
#                  when the last token names USER (else access denied)
#   package=NAME   the connect reply names that authentication package, and the server challenges
#   live           a broadcast: no size, no packet count, the header's broadcast flag; after the
#                  last packet every start ends at once
#   split          every message and packet goes in small pieces
#   rate=N         each connection sends at most N bytes a second
#   header-packet=N the header goes in packets of at most N bytes (default: the packet size)
#   dieat=N        the server closes the connection before packet N (between two packets)
#   cutat=N        packet N goes only half (its prefix and half its payload), then the server closes
#   stale=N        from packet N on nothing more is sent; the connection stays open
#   order=N        packet N+1 goes before packet N
#   late=N:K       packet N goes after packet N+K
#   drop-hello     the server closes the connection when a hello comes
#   repeat=K       dieat, cutat, stale, order, late and drop-hello act on the first K connections that
#                  get there (default 1; 0: on every one)
# Every command the server reads is logged as one line in <dir>/commands.log ("0x07 start 12"),
# and every security token it is sent in <dir>/tokens.log.
import base64
import os
import socket
import struct
import threading
import time

HEADER_OBJECT = bytes.fromhex("3026b2758e66cf11a6d900aa0062ce6c")
FILE_PROPERTIES = bytes.fromhex("a1dcab8c47a9cf118ee400c00c205365")
DATA_OBJECT = bytes.fromhex("3626b2758e66cf11a6d900aa0062ce6c")
IDLE_DEADLINE = 30.0


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def utf16(text):
    return text.encode("utf-16-le")


def ntlm_challenge_token():
    name = utf16("TESTDOM")
    info = struct.pack("<HH", 2, 14) + utf16("TESTDOM") + struct.pack("<HH", 1, 10) + utf16("SERVR") + b"\0\0\0\0"
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00010000 | 0x00080000 | 0x00800000 | 0x02000000 | \
        0x20000000 | 0x80000000
    m = (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", len(name), len(name), 56) + struct.pack("<I", flags) +
         bytes.fromhex("0123456789abcdef") + b"\0" * 8 + struct.pack("<HHI", len(info), len(info), 56 + len(name)) +
         bytes.fromhex("0601b11d0000000f") + name + info)
    return base64.b64encode(m).decode("ascii")


def ntlm_user(token):
    # The user name of an NTLM authenticate message (type 3), or "".
    try:
        m = base64.b64decode(token)
        if m[:8] != b"NTLMSSP\0" or struct.unpack("<I", m[8:12])[0] != 3:
            return ""
        length, _, offset = struct.unpack("<HHI", m[36:44])
        return m[offset:offset + length].decode("utf-16-le", "replace")
    except Exception:
        return ""


class AsfFile:
    def __init__(self, path, live):
        data = open(path, "rb").read()
        if data[:16] != HEADER_OBJECT:
            raise ValueError("no ASF header object in " + path)
        header_object = struct.unpack("<Q", data[16:24])[0]
        if data[header_object:header_object + 16] != DATA_OBJECT:
            raise ValueError("no data object after the header")
        self.header = bytearray(data[:header_object + 50])
        self.packet_count = struct.unpack("<Q", data[header_object + 40:header_object + 48])[0]
        at, count = 30, struct.unpack("<I", data[24:28])[0]
        self.packet_size, self.play_duration, self.preroll = 0, 0, 0
        for _ in range(count):
            size = struct.unpack("<Q", self.header[at + 16:at + 24])[0]
            if self.header[at:at + 16] == FILE_PROPERTIES:
                self.packet_size = struct.unpack("<I", self.header[at + 92:at + 96])[0]
                self.play_duration = struct.unpack("<Q", self.header[at + 64:at + 72])[0]
                self.preroll = struct.unpack("<Q", self.header[at + 80:at + 88])[0]
                if live:
                    flags = struct.unpack("<I", self.header[at + 88:at + 92])[0]
                    self.header[at + 40:at + 48] = b"\0" * 8
                    self.header[at + 56:at + 64] = b"\0" * 8
                    self.header[at + 88:at + 92] = le32((flags | 1) & ~2)
            at += size
        if live:
            self.header[header_object + 16:header_object + 24] = b"\0" * 8
            self.header[header_object + 40:header_object + 48] = b"\0" * 8
        first = header_object + 50
        p = self.packet_size
        self.packets = [data[first + i * p:first + (i + 1) * p] for i in range(self.packet_count)]
        self.seconds = max(0, int(self.play_duration / 10000000 - self.preroll / 1000))


class Connection:
    def __init__(self, peer, conn):
        self.peer, self.conn = peer, conn
        self.sequence = 0
        self.authed = not (peer.ntlm_user is not None or peer.package)
        self.playing = None
        self.stop_play = threading.Event()
        self.send_lock = threading.Lock()

    def send_raw(self, data):
        with self.send_lock:
            if "split" in self.peer.flags and len(data) > 3:
                cut = [1, len(data) // 2, len(data) - 1]
                last = 0
                for c in cut + [len(data)]:
                    self.conn.sendall(data[last:c])
                    last = c
                    time.sleep(0.002)
            else:
                self.conn.sendall(data)

    def message(self, mid, body):
        total = 40 + len(body)
        total = (total + 7) & ~7
        body = body + b"\0" * (total - 40 - len(body))
        head = (b"\x01\x00\x00\x00" + le32(0xB00BFACE) + le32(total - 16) + b"MMS " + le32((total - 16) // 8) +
                le32(self.sequence) + b"\0" * 8 + le32((total - 32) // 8) + le32(mid | 0x00040000))
        self.sequence += 1
        self.send_raw(head + body)

    def packet(self, number, kind, payload):
        self.send_raw(le32(number) + bytes([kind, 0x04 if kind == 4 else 0x0C]) + struct.pack("<H", len(payload) + 8) +
                      payload)

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.conn.recv(n - len(data))
            if not chunk:
                raise EOFError()
            data += chunk
        return data

    def read_command(self):
        head = self.read_exact(16)
        if head[4:8] != le32(0xB00BFACE):
            raise ValueError("bad command framing")
        length = struct.unpack("<I", head[8:12])[0]
        rest = self.read_exact(length)
        return head + rest

    def log(self, line):
        self.peer.log(line)

    def serve(self):
        self.conn.settimeout(IDLE_DEADLINE)
        try:
            while not self.peer.stopped:
                m = self.read_command()
                self.handle(m)
        except (OSError, EOFError, ValueError):
            pass
        finally:
            self.stop_play.set()
            try:
                self.conn.close()
            except OSError:
                pass

    def text_at(self, m, offset):
        return m[offset:].decode("utf-16-le", "replace").split("\0")[0]

    def handle(self, m):
        mid = m[36]
        peer = self.peer
        if mid == 0x01:
            self.log("0x01 hello %s" % self.text_at(m, 52))
            if "drop-hello" in peer.faults and peer.fire("drop-hello"):
                self.log("closed at the hello")
                raise EOFError()
            package = peer.package or ("NTLM" if peer.ntlm_user is not None else "")
            strings = [utf16("9.0.0.3372\0"), utf16("\0"), utf16("\0")]
            auth = utf16(package + "\0") if package else b""
            body = le32(0) + le32(0xF0F0F0EF) + le32(0x0004000B) + le32(0x0003001C) + b"\0" * 8 + b"\0" * 16
            body += le32(len(strings[0]) // 2) + le32(len(strings[1]) // 2) + le32(len(strings[2]) // 2)
            body += le32(len(auth) // 2) + b"".join(strings) + auth
            self.message(0x01, body)
        elif mid == 0x18:
            self.log("0x18")
            self.message(0x15, le32(0) + le32(0xF0F0F0EF) + b"\0" * 16)
        elif mid == 0x02:
            self.log("0x02 transport %s" % self.text_at(m, 60))
            self.message(0x02, le32(0) + le32(0) + utf16("Funnel Of The Gods\0"))
        elif mid == 0x05:
            self.log("0x05 open %s" % self.text_at(m, 56))
            if not self.authed:
                self.message(0x1A, le32(0) + le32(0x1234) + le32(0))
                return
            self.open_reply()
        elif mid == 0x1A:
            chars = struct.unpack("<I", m[48:52])[0]
            token = self.text_at(m, 52)
            self.log("0x1A token %d" % chars)
            peer.token(token)
            if token.startswith("TlRMTVNTUAAB"):
                text = utf16(ntlm_challenge_token() + "\0")
                self.message(0x1A, le32(0) + le32(0x1234) + le32(len(text) // 2) + text)
            elif token.startswith("TlRMTVNTUAAD"):
                user = ntlm_user(token)
                self.authed = peer.ntlm_user is not None and user.lower() == peer.ntlm_user.lower()
                self.open_reply(0 if self.authed else 0x80070005)
            else:
                self.open_reply(0x80070005)
        elif mid == 0x15:
            self.log("0x15 header")
            self.message(0x11, le32(0) + le32(1) + b"\0" * 12)
            self.send_header()
        elif mid == 0x33:
            self.log("0x33 streams")
            self.message(0x21, le32(0) + le32(1))
        elif mid == 0x07:
            packet = struct.unpack("<I", m[60:64])[0]
            position = struct.unpack("<d", m[48:56])[0]
            self.log("0x07 start %d" % (packet if packet != 0xFFFFFFFF else -1))
            if packet == 0xFFFFFFFF:
                a = peer.asf
                packet = int(position * len(a.packets) / a.seconds) if a.seconds else 0
            self.start_playing(packet)
        elif mid == 0x09:
            self.log("0x09 stop")
            self.stop_play.set()
        elif mid == 0x1B:
            self.log("0x1B pong")
        else:
            self.log("0x%02X" % mid)

    def open_reply(self, hr=None):
        peer = self.peer
        if hr is None:
            hr = 0x80070005 if "login" in peer.flags else 0x80070002 if "notfound" in peer.flags else 0
        a = peer.asf
        live = "live" in peer.flags
        body = bytearray(le32(hr) + le32(1) + le32(1) + le32(0) + le32(0))
        body += le32(0x02000000 if live else 0)           # attributes: byte 63 is 2 for a broadcast
        body += struct.pack("<d", float(a.seconds))
        body += le32(a.seconds)                              # at 72
        body += b"\0" * 16
        body += le32(a.packet_size)                          # at 92
        body += struct.pack("<Q", 0xFFFFFFFF if live else len(a.packets))  # at 96
        body += le32(1000000)
        body += le32(len(a.header))                          # at 108
        body += b"\0" * 36
        self.message(0x06, bytes(body))

    def send_header(self):
        header = bytes(self.peer.asf.header)
        size = self.peer.header_packet or self.peer.asf.packet_size
        for n, at in enumerate(range(0, len(header), size)):
            self.packet(n, 2, header[at:at + size])

    def start_playing(self, first):
        self.stop_play.set()
        if self.playing:
            self.playing.join(5)
        self.stop_play = threading.Event()
        flags = self.peer.flags
        if "ping" in flags:
            self.message(0x1B, le32(0) + le32(0))
        if "interim" in flags:
            self.message(0x21, le32(0) + le32(1))
        self.message(0x05, le32(0) + le32(1))
        self.playing = threading.Thread(target=self.play, args=(first, self.stop_play), daemon=True)
        self.playing.start()

    def close_sending(self):
        # Only the sending side: what was sent still arrives, then the client reads the end.
        try:
            self.conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def fault_at(self, n, numbers, at, moved):
        # What a fault does at packet n (numbers[at]): "moved" (it goes later: numbers changed),
        # "dieat", "cutat", "stale", or "" to send it.
        peer = self.peer
        for name, delay in (("order", 1), ("late", None)):
            fault = peer.faults.get(name)
            if fault and fault[0] == n and n not in moved and peer.fire(name):
                moved.add(n)
                later = fault[1] if delay is None else delay
                held = numbers.pop(at)
                numbers.insert(min(at + later, len(numbers)), held)
                self.log("packet %d sent %d later" % (n, later))
                return "moved"
        for name in ("dieat", "cutat", "stale"):
            fault = peer.faults.get(name)
            if fault and fault[0] == n and peer.fire(name):
                self.log("%s %d" % (name, n))
                return name
        return ""

    def play(self, first, stopped):
        peer = self.peer
        a = peer.asf
        began = time.monotonic()
        sent = 0
        try:
            if "live" in peer.flags and peer.live_over:
                self.message(0x1E, le32(0) + le32(1))
                return
            numbers = list(range(first, len(a.packets)))
            moved = set()
            at = 0
            while at < len(numbers):
                n = numbers[at]
                if stopped.is_set() or peer.stopped:
                    return
                if peer.end_at(n):
                    self.message(0x1E, le32(0) + le32(1))
                    return
                fault = self.fault_at(n, numbers, at, moved)
                if fault == "moved":
                    continue
                at += 1
                if fault == "dieat":
                    self.close_sending()
                    return
                if fault == "stale":
                    stopped.wait()
                    return
                if any(a <= n <= b for a, b in peer.gaps):
                    continue
                payload = a.packets[n]
                if "strip-padding" in peer.flags:
                    payload = payload.rstrip(b"\0") or payload[:1]
                if "ping" in peer.flags and n % 50 == 25:
                    self.message(0x1B, le32(0) + le32(0))
                if fault == "cutat":
                    whole = le32(n) + bytes([4, 0x0C]) + struct.pack("<H", len(payload) + 8) + payload
                    self.send_raw(whole[:8 + len(payload) // 2])
                    self.close_sending()
                    return
                self.packet(n, 4, payload)
                sent += len(payload) + 8
                if peer.rate:
                    ahead = sent / peer.rate - (time.monotonic() - began)
                    if ahead > 0:
                        time.sleep(ahead)
            if "live" in peer.flags:
                peer.live_over = True
            self.message(0x1E, le32(0) + le32(1))
        except OSError:
            pass


class MmsPeer:
    def __init__(self, folder, asf_path, modes):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.flags = set()
        self.gaps = []
        self.eos = None
        self.eos_once = None
        self.eos_done = False
        self.ntlm_user = None
        self.package = ""
        self.rate = 0
        self.header_packet = 0
        self.live_over = False
        self.faults = {}      # name: (packet, later) for the faults that act a number of times
        self.fired = {}       # name: how often it acted
        self.repeat = 1
        for mode in [m.strip() for m in modes.split(",") if m.strip()]:
            key, _, value = mode.partition("=")
            if key == "gap":
                a, _, b = value.partition("-")
                self.gaps.append((int(a), int(b)))
            elif key == "eos":
                self.eos = int(value)
            elif key == "eos-once":
                self.eos_once = int(value)
            elif key == "ntlm":
                self.ntlm_user = value
            elif key == "package":
                self.package = value
            elif key == "rate":
                self.rate = int(value)
            elif key == "header-packet":
                self.header_packet = int(value)
            elif key in ("dieat", "cutat", "stale", "order"):
                self.faults[key] = (int(value), 0)
            elif key == "late":
                a, _, b = value.partition(":")
                self.faults[key] = (int(a), int(b or "1"))
            elif key == "drop-hello":
                self.faults[key] = (-1, 0)
            elif key == "repeat":
                self.repeat = int(value)
            else:
                self.flags.add(key)
        self.asf = AsfFile(asf_path, "live" in self.flags)
        self.lock = threading.Lock()
        self.stopped = False
        self.open = set()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)

    def end_at(self, n):
        with self.lock:
            if self.eos is not None and n == self.eos:
                return True
            if self.eos_once is not None and n == self.eos_once and not self.eos_done:
                self.eos_done = True
                return True
        return False

    def fire(self, name):
        # Whether a fault acts this time: on the first `repeat` times, or always with repeat 0.
        with self.lock:
            done = self.fired.get(name, 0)
            if self.repeat and done >= self.repeat:
                return False
            self.fired[name] = done + 1
            return True

    def log(self, line):
        with self.lock:
            with open(self.folder + "commands.log", "a") as f:
                f.write(line + "\n")

    def token(self, token):
        with self.lock:
            with open(self.folder + "tokens.log", "a") as f:
                f.write(token + "\n")

    def start(self):
        threading.Thread(target=self.accept_loop, daemon=True).start()
        return "OK %d" % self.listener.getsockname()[1]

    def accept_loop(self):
        while not self.stopped:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.open.add(conn)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        try:
            Connection(self, conn).serve()
        finally:
            with self.lock:
                self.open.discard(conn)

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


if __name__ == "__main__":
    # Alone: python3 mms_peer.py <dir> <asf> [modes] serves until it is killed; prints its port.
    import sys
    peer = MmsPeer(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    print(peer.start().split()[1], flush=True)
    threading.Event().wait()
