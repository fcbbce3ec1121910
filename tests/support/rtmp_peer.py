#!/usr/bin/python3
# A scripted RTMP server for the cases no real server gives on demand: extended timestamps, chunk
# stream ids of 64 and more, odd chunk sizes, oversized metadata, aggregate messages, a split or
# wrong handshake, a ping request, status errors, a live stream.  It serves the tags of one FLV file.
#
#   rtmp_peer.py <folder> <flv> <port> <modes>
#
# Modes (comma-separated):
#   chunk=N        the server's chunk size (128 when not given)
#   csid=A/V       chunk stream ids for audio and video (data and status go on 5)
#   ext            every audio and video message carries its time in the extended field (their
#                  times + 2^24 ms; onMetaData stays at 0, as servers send it)
#   bigmeta=N      onMetaData grown by a string property of N bytes
#   aggregate=N    media go in aggregate messages of N tags; zeroprev: their previous tag sizes 0
#   aggmeta        onMetaData goes inside the first aggregate
#   split          the handshake goes in pieces, S0 and S1 together
#   bads2          S2 does not echo C1
#   pingreq        a ping request after the connect result
#   shortchunk     a set-chunk-size message with a 2-byte body before the real one
#   notfound       play answers NetStream.Play.StreamNotFound
#   rejected       connect answers _error, then onStatus NetConnection.Connect.Rejected
#   pace=F         media sent at F times their own speed (0: at once)
#   pacefirst=F    plays from the stream's start at F times (the others at pace)
#   hold           the stream stops after its first second and the connection stays open
#   badchunk=N     a set-chunk-size message of N before the real one
#   mutate=once    the first keyframe of the first play from a later time has a byte changed;
#   mutate=all     of every play from a later time
#   noduration     onMetaData without its duration (the property renamed)
#   jump=once      one video message 1.5 seconds into the first play carries a time hours past
#   jump=all       the stream's end; of every play
#   latewait       plays from a later time send no media until every connection that played from
#                  the start has closed: the range before theirs always reaches them first
#   manycsid       every media message on a chunk stream of its own
#   streamid=X     createStream answers the number X (a float: 1e300, nan, -1)
#   compress       headers of type 2 for a message of the last one's length, of type 3 when its
#                  time delta is the last one's too
#   noseek         play(start) is answered from the stream's start, with the stream's own times
#   seekbefore     play(start) starts at the keyframe at or before the time asked
#   seekpast       play(start) starts at the second keyframe after the time asked
#   nokeyframe     no video message is a keyframe (a seek starts at the first video after the time)
#   dropmid=F      the first connection is cut (no status) once that fraction of the stream's media
#                  went out (a half when F is not given)
#   noconnect      connect is never answered; the stream's media are pushed at once, then the
#                  connection is closed (with hold: kept open)
#   closelater     every play after the first is closed as soon as it started
#   bigmsg         five video messages of 16 MiB - 1 on chunk streams of their own are begun after
#                  the play's start and never finished
#   headerless=N   a quarter into the first play's media come N bytes of type-3 chunks on a chunk
#                  stream that never had a header (1 MiB when N is not given)
#   metadur=S      onMetaData gives a duration of S seconds
#   tsback=MS      from 40 % of the stream's media on, every time is MS milliseconds earlier
#   live=MS        a live stream: no duration in onMetaData (unless metadur gives one), and every
#                  play, whatever time it asks, goes on where the stream is now, in the stream's own
#                  times (as nginx's live application passes on its publisher's): the first play
#                  from its start, each later one MS milliseconds of media (2000 when not given)
#                  past the latest time sent before (the stream went on while nobody watched), at
#                  the tag that falls there (a keyframe or not); the stream ends at the clip's end
#   livehold=MS/N  each of the first N plays (1 when not given) sends at most MS milliseconds of
#                  media from where it starts, then keeps the connection open and sends nothing
#                  (however fast it sends, a client stopped before then leaves the stream there)
#   audioonly      the clip's video tags are left out
#   eofsilent      after the last media only the user control message "stream EOF" on the play's
#                  stream, then silence with the connection open (no NetStream.Play.Stop); with hold
#                  the EOF comes after the first second
#
# Files in the folder, per accepted connection n (from 1): hs<n>.txt (the client's handshake),
# in<n>.bin (what the client sent after the handshake), msgs<n>.txt (one line per message:
# "type csid fmt length hex message-stream-id"), sent<n>.flv (the data and media messages sent on
# it, as FLV tags with the times sent), and expected.flv (the file a client that fetches the whole stream
# from the start writes).
import os
import socket
import struct
import sys
import threading
import time

AUDIO, VIDEO, DATA, INVOKE, AGGREGATE = 8, 9, 18, 20, 22
EXT_OFFSET = 1 << 24


def amf_string(s):
    b = s.encode()
    return b"\x02" + struct.pack(">H", len(b)) + b


def amf_number(v):
    return b"\x00" + struct.pack(">d", v)


def amf_prop(name, value):
    b = name.encode()
    return struct.pack(">H", len(b)) + b + value


def amf_object(props):
    return b"\x03" + b"".join(amf_prop(k, v) for k, v in props) + b"\x00\x00\x09"


def read_tags(path):
    data = open(path, "rb").read()
    pos, tags = 13, []
    while pos + 11 <= len(data):
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        ts = int.from_bytes(data[pos + 4:pos + 7], "big") | (data[pos + 7] << 24)
        tags.append((data[pos], ts, data[pos + 11:pos + 11 + size]))
        pos += 15 + size
    return data[:13], tags


def tag_bytes(kind, ts, body, prev=None):
    head = bytes([kind]) + len(body).to_bytes(3, "big") + (ts & 0xFFFFFF).to_bytes(3, "big") + bytes([ts >> 24 & 0xFF])
    return head + b"\0\0\0" + body + (len(body) + 11 if prev is None else prev).to_bytes(4, "big")


class Peer:
    def __init__(self, folder, flv, modes):
        self.folder = folder if folder.endswith("/") else folder + "/"
        self.modes = {}
        for m in modes.split(","):
            if m:
                k, _, v = m.partition("=")
                self.modes[k] = v
        self.header, tags = read_tags(flv)
        self.offset = EXT_OFFSET if "ext" in self.modes else 0
        self.meta = None
        self.media = []
        for kind, ts, body in tags:
            if kind == DATA and self.meta is None and b"onMetaData" in body[:16]:
                self.meta = body
            else:
                self.media.append((kind, ts, body))
        if "nokeyframe" in self.modes:
            self.media = [(k, ts, bytes([b[0] & 0x0F | 0x20]) + b[1:] if k == VIDEO and b and b[0] >> 4 == 1 else b)
                          for k, ts, b in self.media]
        if "audioonly" in self.modes:
            self.media = [m for m in self.media if m[0] != VIDEO]
        if "tsback" in self.modes:
            back, at = int(self.modes["tsback"] or "5000"), len(self.media) * 2 // 5
            self.media = self.media[:at] + [(k, max(ts - back, 0), b) for k, ts, b in self.media[at:]]
        if "metadur" in self.modes and self.meta is not None:
            at = self.meta.find(b"\x00\x08duration\x00") + 11
            assert at >= 11
            self.meta = self.meta[:at] + struct.pack(">d", float(self.modes["metadur"])) + self.meta[at + 8:]
        if ("noduration" in self.modes or "live" in self.modes and "metadur" not in self.modes) and \
                self.meta is not None:
            self.meta = self.meta.replace(b"\x00\x08duration", b"\x00\x08durXtion", 1)
        if "bigmeta" in self.modes and self.meta is not None:
            # An ECMA array: grow its count and add the property before its end marker.
            n = int(self.modes["bigmeta"])
            count = struct.unpack(">I", self.meta[14:18])[0] + 1
            self.meta = self.meta[:14] + struct.pack(">I", count) + self.meta[18:-3] + \
                amf_prop("pad", b"\x0c" + struct.pack(">I", n) + b"p" * n) + b"\x00\x00\x09"
        self.chunk = int(self.modes.get("chunk", "128"))
        csids = self.modes.get("csid", "6/7").split("/")
        self.csid = {AUDIO: int(csids[0]), VIDEO: int(csids[1]), DATA: 5, AGGREGATE: 8}
        self.count = 0
        self.mutated = 0
        self.jumped = 0
        self.dropped = 0
        self.headerless = 0
        self.live_sent = None  # the latest media time a live stream sent
        self.lock = threading.Lock()
        # Connections open that played from the start, and whether there was one.
        self.from_start = threading.Condition()
        self.from_start_open = 0
        self.from_start_seen = False
        self.write_expected()

    def write_expected(self):
        out = self.header
        if self.meta is not None:
            out += tag_bytes(DATA, 0, self.meta)
        for kind, ts, body in self.media:
            out += tag_bytes(kind, ts + self.offset, body)
        with open(self.folder + "expected.flv", "wb") as f:
            f.write(out)

    def next_number(self):
        # Only connections that complete a handshake count: a ready-wait's probe does not.
        with self.lock:
            self.count += 1
            return self.count

    def serve(self, conn):
        Connection(self, conn).run()


class Connection:
    def __init__(self, peer, conn):
        self.peer, self.conn, self.n = peer, conn, 0
        self.modes = peer.modes
        self.inbuf = b""
        self.in_chunk = 128
        self.in_state = {}
        self.out_prev = {}
        self.out_chunk = 128  # until the set-chunk-size message has gone
        self.raw = self.msgs = self.sent = None
        self.played_from_start = False
        self.last_sid = 0
        self.play_sid = 1  # a server answers play on the stream the play came on

    def recv_exact(self, k):
        while len(self.inbuf) < k:
            data = self.conn.recv(65536)
            if not data:
                raise EOFError
            self.raw.write(data)
            self.raw.flush()
            self.inbuf += data
        out, self.inbuf = self.inbuf[:k], self.inbuf[k:]
        return out

    def handshake(self):
        c0c1 = b""
        while len(c0c1) < 1537:
            data = self.conn.recv(1537 - len(c0c1))
            if not data:
                raise EOFError
            c0c1 += data
        s1 = bytes([0, 0, 0, 7, 1, 2, 3, 4]) + os.urandom(1528)
        s2 = os.urandom(1536) if "bads2" in self.modes else c0c1[1:]
        if "split" in self.modes:
            for piece in (b"\x03" + s1[:700], s1[700:1536] + s2[:5], s2[5:900], s2[900:]):
                self.conn.sendall(piece)
                time.sleep(0.05)
        else:
            self.conn.sendall(b"\x03" + s1 + s2)
        c2 = b""
        while len(c2) < 1536:
            data = self.conn.recv(1536 - len(c2))
            if not data:
                raise EOFError
            c2 += data
        self.n = self.peer.next_number()
        self.raw = open(self.peer.folder + "in%d.bin" % self.n, "wb")
        self.msgs = open(self.peer.folder + "msgs%d.txt" % self.n, "w")
        self.sent = open(self.peer.folder + "sent%d.flv" % self.n, "wb")
        self.sent.write(self.peer.header)
        with open(self.peer.folder + "hs%d.txt" % self.n, "w") as f:
            f.write("c0c1 %d %s\nc2match %d\n" % (len(c0c1), c0c1[:9].hex(), 1 if c2 == s1 else 0))

    def read_message(self):
        while True:
            b0 = self.recv_exact(1)[0]
            fmt, csid = b0 >> 6, b0 & 63
            if csid == 0:
                csid = 64 + self.recv_exact(1)[0]
            elif csid == 1:
                x = self.recv_exact(2)
                csid = 64 + x[0] + 256 * x[1]
            st = self.in_state.setdefault(csid, {"len": 0, "type": 0, "sid": 0, "ext": False, "buf": b""})
            if fmt <= 2:
                t = int.from_bytes(self.recv_exact(3), "big")
                if fmt <= 1:
                    st["len"] = int.from_bytes(self.recv_exact(3), "big")
                    st["type"] = self.recv_exact(1)[0]
                if fmt == 0:
                    st["sid"] = struct.unpack("<I", self.recv_exact(4))[0]
                st["ext"] = t == 0xFFFFFF
                if st["ext"]:
                    self.recv_exact(4)
            elif st["ext"]:
                self.recv_exact(4)
            want = min(self.in_chunk, st["len"] - len(st["buf"]))
            st["buf"] += self.recv_exact(want)
            if len(st["buf"]) < st["len"]:
                continue
            body, st["buf"] = st["buf"], b""
            self.last_sid = st["sid"]
            self.msgs.write("%d %d %d %d %s %d\n" % (st["type"], csid, fmt, len(body), body.hex(), st["sid"]))
            self.msgs.flush()
            if st["type"] == 1 and len(body) >= 4:
                self.in_chunk = struct.unpack(">I", body[:4])[0]
            return st["type"], body

    def basic_header(self, fmt, csid):
        if csid < 64:
            return bytes([fmt << 6 | csid])
        if csid < 320:
            return bytes([fmt << 6, csid - 64])
        return bytes([fmt << 6 | 1]) + struct.pack("<H", csid - 64)

    def send(self, csid, kind, body, ts=0, sid=0, full=False):
        prev = self.out_prev.get(csid)
        ext = ts >= 0xFFFFFF
        field = 0xFFFFFF if ext else ts
        delta = ts - prev[0] if prev else 0
        if prev is None or full or ext or prev[2] != sid or ts < prev[0]:
            head = self.basic_header(0, csid) + field.to_bytes(3, "big") + len(body).to_bytes(3, "big") + \
                bytes([kind]) + struct.pack("<I", sid)
            delta = ts
        elif "compress" in self.modes and prev[1] == len(body) and prev[3] == kind and prev[4] == delta:
            head = self.basic_header(3, csid)
        elif "compress" in self.modes and prev[1] == len(body) and prev[3] == kind:
            head = self.basic_header(2, csid) + delta.to_bytes(3, "big")
        else:
            head = self.basic_header(1, csid) + delta.to_bytes(3, "big") + len(body).to_bytes(3, "big") + bytes([kind])
        if ext:
            head += struct.pack(">I", ts)
        size = self.out_chunk
        out = head + body[:size]
        rest = body[size:]
        while rest:
            out += self.basic_header(3, csid) + (struct.pack(">I", ts) if ext else b"") + rest[:size]
            rest = rest[size:]
        self.out_prev[csid] = (ts, len(body), sid, kind, delta)
        self.conn.sendall(out)
        if kind == 1 and len(body) >= 4:
            self.out_chunk = struct.unpack(">I", body[:4])[0]

    def status(self, code, description="", csid=5, sid=None):
        sid = self.play_sid if sid is None else sid
        props = [("level", amf_string("error" if "Failed" in code or "NotFound" in code else "status")),
                 ("code", amf_string(code))]
        if description:
            props.append(("description", amf_string(description)))
        self.send(csid, INVOKE, amf_string("onStatus") + amf_number(0) + b"\x05" + amf_object(props), sid=sid)

    def run(self):
        try:
            self.handshake()
            self.loop()
        except (EOFError, OSError):
            pass
        finally:
            for f in (self.raw, self.msgs, self.sent):
                if f:
                    f.close()
            try:
                self.conn.close()
            except OSError:
                pass
            if self.played_from_start:
                with self.peer.from_start:
                    self.peer.from_start_open -= 1
                    self.peer.from_start.notify_all()

    def loop(self):
        while True:
            kind, body = self.read_message()
            if kind != INVOKE:
                continue
            name_len = struct.unpack(">H", body[1:3])[0]
            name = body[3:3 + name_len].decode(errors="replace")
            transaction = struct.unpack(">d", body[4 + name_len:12 + name_len])[0]
            if name == "connect" and "noconnect" in self.modes:
                self.push()
                while "hold" in self.modes:
                    self.read_message()
                return
            if name == "connect":
                self.send(2, 5, struct.pack(">I", 2500000))
                self.send(2, 6, struct.pack(">IB", 2500000, 2))
                if "shortchunk" in self.modes:
                    self.send(2, 1, b"\x00\x10")
                if "badchunk" in self.modes:
                    self.send(2, 1, struct.pack(">I", int(self.modes["badchunk"]) & 0xFFFFFFFF))
                    self.out_chunk = 128
                self.send(2, 1, struct.pack(">I", self.peer.chunk))
                if "rejected" in self.modes:
                    self.send(3, INVOKE, amf_string("_error") + amf_number(transaction) + b"\x05" + amf_object(
                        [("level", amf_string("error")), ("code", amf_string("NetConnection.Connect.Failed")),
                         ("description", amf_string("first refusal"))]))
                    self.status("NetConnection.Connect.Rejected", "Connection\r\nrefused by the test", csid=3, sid=0)
                    continue
                self.send(3, INVOKE, amf_string("_result") + amf_number(transaction) +
                          amf_object([("fmsVer", amf_string("FMS/3,0,1,123"))]) +
                          amf_object([("level", amf_string("status")),
                                      ("code", amf_string("NetConnection.Connect.Success"))]))
                if "pingreq" in self.modes:
                    self.send(2, 4, struct.pack(">HI", 6, 0x01020304))
            elif name == "createStream":
                sid = float(self.modes.get("streamid", "1"))
                self.send(3, INVOKE, amf_string("_result") + amf_number(transaction) + b"\x05" + amf_number(sid))
            elif name == "play":
                self.play_sid = self.last_sid
                rest = body[3 + name_len + 9 + 1:]
                stream_len = struct.unpack(">H", rest[1:3])[0]
                start = struct.unpack(">d", rest[3 + stream_len + 1:3 + stream_len + 9])[0]
                self.play(start)

    def record(self, kind, ts, body):
        self.sent.write(tag_bytes(kind, ts, body))
        self.sent.flush()

    def live_index(self):
        """Where a play of the live stream starts: its start, or past what was sent before."""
        media = self.peer.media
        with self.peer.lock:
            if self.peer.live_sent is None:
                return 0
            now = self.peer.live_sent + int(self.modes["live"] or "2000")
        return next((i for i, m in enumerate(media) if m[1] >= now), len(media))

    def live_went_on(self, ts):
        if "live" in self.modes:
            with self.peer.lock:
                self.peer.live_sent = max(ts, self.peer.live_sent or 0)

    def push(self):
        """The stream's media from its start, at once, unasked; then the connection ends."""
        if self.peer.meta is not None:
            self.send(5, DATA, self.peer.meta, ts=0, sid=1)
        for kind, ts, b in self.peer.media:
            self.send(self.peer.csid.get(kind, 5), kind, b, ts=ts + self.peer.offset, sid=1)

    def begin_big_messages(self):
        """The first chunk of five video messages of 16 MiB - 1, each on a chunk stream of its own."""
        for k in range(5):
            head = self.basic_header(0, 20 + k) + (0).to_bytes(3, "big") + (0xFFFFFF).to_bytes(3, "big") + \
                bytes([VIDEO]) + struct.pack("<I", self.play_sid)
            self.conn.sendall(head + b"\x17" + b"\0" * (self.out_chunk - 1))

    def first_index(self, begin):
        """Where a play from the time asked starts in the media."""
        media = self.peer.media
        if begin <= 0 or "noseek" in self.modes:
            return 0

        def seekable(m):
            return m[0] == VIDEO and m[2] and (m[2][0] >> 4 == 1 or "nokeyframe" in self.modes)
        if "seekbefore" in self.modes:
            before = [i for i, m in enumerate(media) if seekable(m) and m[1] <= begin]
            return before[-1] if before else 0
        # Like nginx: the first keyframe after the time asked.
        after = [i for i, m in enumerate(media) if seekable(m) and m[1] > begin][:2]
        return after[-1 if "seekpast" in self.modes else 0] if after else len(media)

    def play(self, start):
        if "notfound" in self.modes:
            self.status("NetStream.Play.StreamNotFound", "No such stream here")
            return
        self.send(2, 4, struct.pack(">HI", 0, 1))
        self.status("NetStream.Play.Start", "Started")
        peer = self.peer
        if "closelater" in self.modes:
            with peer.lock:
                peer.plays = getattr(peer, "plays", 0) + 1
                if peer.plays > 1:
                    raise EOFError
        begin = start - peer.offset if start >= peer.offset else start
        first = self.live_index() if "live" in self.modes else self.first_index(begin)
        if "bigmsg" in self.modes:
            self.begin_big_messages()
        junk = False
        if "headerless" in self.modes:
            with peer.lock:
                junk = peer.headerless == 0
                peer.headerless += 1
        drop = False
        if "dropmid" in self.modes and begin <= 0:
            with peer.lock:
                drop = peer.dropped == 0
                peer.dropped += 1
        if begin <= 0 and not self.played_from_start:
            self.played_from_start = True
            with peer.from_start:
                peer.from_start_open += 1
                peer.from_start_seen = True
        if begin > 0 and "latewait" in self.modes:
            # Bounded, so that a client that never plays from the start leaves no thread behind.
            with peer.from_start:
                peer.from_start.wait_for(lambda: peer.from_start_seen and peer.from_start_open == 0, timeout=600)
        pace = float(self.modes.get("pacefirst" if begin <= 0 and "pacefirst" in self.modes else "pace", "0"))
        mutate = False
        if begin > 0 and "mutate" in self.modes:
            with peer.lock:
                mutate = self.modes["mutate"] == "all" or peer.mutated == 0
                peer.mutated += 1
        jump = False
        if "jump" in self.modes:
            with peer.lock:
                jump = self.modes["jump"] == "all" or peer.jumped == 0
                peer.jumped += 1
        t0 = time.monotonic()
        base = peer.media[first][1] if first < len(peer.media) else 0
        items = peer.media[first:]
        held = "hold" in self.modes
        if held:
            items = [m for m in items if m[1] - base < 1000]
        if "livehold" in self.modes:
            most, _, plays = self.modes["livehold"].partition("/")
            with peer.lock:
                peer.live_plays = getattr(peer, "live_plays", 0) + 1
                held = peer.live_plays <= int(plays or "1")
            if held:
                items = [m for m in items if m[1] - base <= int(most)]
        size = int(self.modes.get("aggregate", "0"))
        meta_sent = False
        if peer.meta is not None and not ("aggmeta" in self.modes and size):
            self.send(5, DATA, peer.meta, ts=0, sid=self.play_sid)
            self.record(DATA, 0, peer.meta)
            meta_sent = True
        i = 0
        while i < len(items):
            if drop and first + i >= len(peer.media) * float(self.modes["dropmid"] or "0.5"):
                raise EOFError  # cut without a word
            if junk and first + i >= len(peer.media) // 4:
                junk = False
                self.conn.sendall(bytes([0xC0 | 10]) * int(self.modes["headerless"] or str(1 << 20)))
            if pace:
                ahead = (items[i][1] - base) / 1000.0 / pace - (time.monotonic() - t0)
                if ahead > 0:
                    time.sleep(ahead)
            if size:
                group = items[i:i + size]
                i += size
                body = b""
                if not meta_sent and peer.meta is not None:
                    body += tag_bytes(DATA, 0, peer.meta, 0 if "zeroprev" in self.modes else None)
                    meta_sent = True
                for kind, ts, b in group:
                    body += tag_bytes(kind, ts + peer.offset, b, 0 if "zeroprev" in self.modes else None)
                    self.record(kind, ts + peer.offset, b)
                self.send(peer.csid[AGGREGATE], AGGREGATE, body, ts=group[0][1] + peer.offset, sid=self.play_sid)
                self.live_went_on(group[-1][1])
            else:
                kind, ts, b = items[i]
                i += 1
                if mutate and kind == VIDEO and b and b[0] >> 4 == 1:
                    middle = len(b) // 2
                    b = b[:middle] + bytes([b[middle] ^ 0xFF]) + b[middle + 1:]
                    mutate = False
                csid = 10 + i % 400 if "manycsid" in self.modes else peer.csid.get(kind, 5)
                wild = 0
                if jump and kind == VIDEO and ts - base > 1500:
                    wild = 10000000  # one video message hours past the stream's end
                    jump = False
                self.send(csid, kind, b, ts=ts + peer.offset + wild, sid=self.play_sid,
                          full="ext" in self.modes or "manycsid" in self.modes)
                self.record(kind, ts + peer.offset + wild, b)
                self.live_went_on(ts)
        if held and "eofsilent" not in self.modes:
            while True:
                self.read_message()
        self.send(2, 4, struct.pack(">HI", 1, self.play_sid))
        if "eofsilent" in self.modes:
            while True:  # as nginx's live application after its publisher stopped
                self.read_message()
        self.status("NetStream.Play.Stop", "Stopped")


def main():
    folder, flv, port, modes = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else ""
    peer = Peer(folder, flv, modes)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(32)
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=peer.serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
