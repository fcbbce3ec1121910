#!/usr/bin/env python3
"""MMS servers that drop, cut or re-order, through the README's main job: each case runs
scripts/run.sh on an mms address of our scripted MMS server and ends, within a bound, with exit
status 0 and the server's exact file (its header, every packet it sent, one index object per video
stream), or with a failure and no file.  Usage: mms_main_job_run.py <repository> <build folder>"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import misbehaving_servers_run as misbehaving  # noqa: E402  (it puts tests/support on the path)
import loopback_peers  # noqa: E402
import mms_peer  # noqa: E402

STREAM_PROPERTIES = bytes.fromhex("9107dcb7b7a9cf118ee600c00c205365")
VIDEO_STREAM = bytes.fromhex("c0ef19bc4d5bcf11a8fd00805f5c442b")
INDEX_OBJECT = (bytes.fromhex("90080033b1e5cf1189f400a0c90349cb") + struct.pack("<Q", 62) + b"\0" * 16 +
                struct.pack("<QIII", 10000000, 1, 1, 0) + struct.pack("<H", 1))


def make_stream(path):
    # 20 seconds of noisy video and a tone in packets of 3200 bytes: some 2,000 packets.
    subprocess.run([loopback_peers.FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=duration=20:size=320x240:rate=25,noise=alls=60:allf=t", "-f", "lavfi", "-i",
                    "sine=duration=20:frequency=500", "-c:v", "wmv2", "-b:v", "2500k", "-c:a", "wmav2", "-b:a",
                    "128k", "-packet_size", "3200", "-f", "asf", path], check=True, stdin=subprocess.DEVNULL,
                   timeout=loopback_peers.MEDIA_DEADLINE)


def expected_file(path):
    # What the download of the whole stream holds: the header as served, the packets, the index objects.
    asf = mms_peer.AsfFile(path, False)
    header = bytes(asf.header)
    videos, at = 0, 30
    for _ in range(struct.unpack("<I", header[24:28])[0]):
        size = struct.unpack("<Q", header[at + 16:at + 24])[0]
        if header[at:at + 16] == STREAM_PROPERTIES and header[at + 24:at + 40] == VIDEO_STREAM:
            videos += 1
        at += size
    return header + b"".join(asf.packets) + INDEX_OBJECT * videos


def run_case(work, stream, modes):
    out = os.path.join(work, "out-" + modes.replace(",", "_").replace("=", "-").replace(":", "-"))
    os.makedirs(out)
    place = os.path.join(work, "peer-" + os.path.basename(out))
    os.makedirs(place)
    peer = mms_peer.MmsPeer(place, stream, modes)
    port = int(peer.start().split()[1])
    began = time.monotonic()
    try:
        run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh"), "mms://127.0.0.1:%d/long.asf" % port,
                              out], env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=misbehaving.PREFIX), capture_output=True, text=True,
                             errors="replace", timeout=misbehaving.RUN_BOUND)
        status, tail = run.returncode, (run.stdout + run.stderr).strip().splitlines()[-2:]
    except subprocess.TimeoutExpired:
        status, tail = None, ["still running after %d s" % misbehaving.RUN_BOUND]
    finally:
        peer.stop()
    path = os.path.join(out, "long.asf")
    got = open(path, "rb").read() if os.path.isfile(path) else None
    commands = ""
    if os.path.isfile(os.path.join(place, "commands.log")):
        with open(os.path.join(place, "commands.log"), errors="replace") as f:
            commands = f.read()
    return status, got, sorted(os.listdir(out)), time.monotonic() - began, tail, commands


def main():
    work = tempfile.mkdtemp(prefix="orx-mmsjob-")
    failures = []
    try:
        stream = os.path.join(work, "long.asf")
        make_stream(stream)
        whole = expected_file(stream)
        # (what, modes, what the server did, complete: the exact file, else a failure and no file)
        cases = [
            ("the first connection closed at its hello", "drop-hello", "closed at the hello", True),
            ("one connection closed between packets", "dieat=500", "dieat 500", True),
            ("one connection closed inside a packet", "cutat=500", "cutat 500", True),
            ("packets re-ordered on every connection", "order=300,repeat=0", "packet 300 sent 1 later", True),
            ("every connection closed inside packet 500", "cutat=500,repeat=0", "cutat 500", False),
        ]
        for what, modes, fault, complete in cases:
            status, got, listed, seconds, tail, commands = run_case(work, stream, modes)
            if complete:
                ok = status == 0 and got == whole
            else:
                ok = status not in (0, None) and got is None
            if fault not in commands:
                ok = False
                tail.append("the server never did " + fault)
            print("%-45s status %s, %.0f s, files %s: %s" % (what, status, seconds, listed, "ok" if ok else "FAILED"))
            if not ok:
                failures.append(what)
                print("    " + "\n    ".join(tail))
                if got is not None:
                    print("    %d bytes for %d" % (len(got), len(whole)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
