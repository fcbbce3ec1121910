#!/usr/bin/env python3
"""Servers that misbehave, through the README's main job: each case runs scripts/run.sh on an
address of a misbehaving server and ends, within a bound, with its exit status and with the file
byte-exact or no file at all.  Usage: misbehaving_servers_run.py <repository> <build folder>

The servers are Debian's nginx (files as they are, a Content-Disposition name) and the scripted
peers of tests/support/loopback_peers.py (replies no real server sends), run in this process."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import loopback_peers  # noqa: E402

RUN_BOUND = 240  # seconds: a case still running then waits on something without end
# The tests' prefix: the user's list in the build's own prefix gets none of these downloads.
PREFIX = os.environ.get("ORX_TESTS_PREFIX") or os.path.join(BUILD, "wineprefix-tests")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nginx(work, www, extra):
    port = free_port()
    for name in ("logs", "tmp"):
        os.makedirs(os.path.join(work, name), exist_ok=True)
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write("daemon off;\npid %s/nginx.pid;\nerror_log %s/logs/error.log;\nevents { worker_connections 64; }\n"
                "http {\n    access_log %s/logs/access.log;\n    client_body_temp_path %s/tmp;\n"
                "    proxy_temp_path %s/tmp;\n    fastcgi_temp_path %s/tmp;\n    uwsgi_temp_path %s/tmp;\n"
                "    scgi_temp_path %s/tmp;\n    default_type application/octet-stream;\n"
                "    server {\n        listen 127.0.0.1:%d;\n        root %s;\n%s    }\n}\n"
                % ((work,) * 8 + (port, www, extra)))
    process = subprocess.Popen(["/usr/sbin/nginx", "-c", os.path.join(work, "nginx.conf"), "-p", work],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return process, port
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise RuntimeError("nginx did not start")


def replay(work, name, script):
    case = os.path.join(work, name + ".case")
    with open(case, "w", encoding="latin-1") as f:
        f.write(script)
    peer = loopback_peers.ReplayPeer(case, os.path.join(work, name + "-request"))
    return peer, int(peer.start().split()[1])


def reply(headers, rest):
    return "request\nline HTTP/1.1 200 OK\n" + headers + "line\n" + rest


def main():
    work = tempfile.mkdtemp(prefix="orx-badsrv-")
    os.chmod(work, 0o755)  # nginx's workers read the files as another user
    www = os.path.join(work, "www")
    os.makedirs(www)
    data = os.urandom(3 * 1024 * 1024 + 7)
    # Bytes, not text: a text file in place of a .bin counts as a page and is named as one.
    files = {"big.bin": data, "zero.bin": b"", "one.bin": b"\xff", "two.bin": b"\x00\xff", "named.bin": data[:100000]}
    for name, content in files.items():
        with open(os.path.join(www, name), "wb") as f:
            f.write(content)
        os.chmod(os.path.join(www, name), 0o644)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(data)
    nginx, port = start_nginx(work, www, "        location = /named.bin {\n"
                                          "            add_header Content-Disposition 'attachment; filename=\"report.pdf\"';\n"
                                          "        }\n")
    peers = []
    failures = []
    try:
        shifted = loopback_peers.ThrottlePeer(os.path.join(work, "big.bin"), "0", "shift")
        peers.append(shifted)
        shifted_port = int(shifted.start().split()[1])
        chunked = "line Transfer-Encoding: chunked\n"
        scripted = [
            ("bad-chunk", reply(chunked, "send 10000000001\\r\\nabc\nclose\n")),
            ("long-length", reply("line Content-Length: 99999999999999999999\n", "fill 65536 x\nclose\n")),
            ("flood", reply("line Content-Type: multipart/byteranges; boundary=XYZ\n", "repeat 20000 line\ndrain\n")),
            ("to-file", "request\nline HTTP/1.1 302 Found\nline Location: file:///etc/passwd\n"
                        "line Content-Length: 0\nline\ndrain\n"),
            ("short", reply("line Content-Length: 100\n", "send " + "x" * 60 + "\nclose\n")),
            # A Content-Length folded onto the header before it is no length: the close ends the body.
            ("folded", reply("line X-Pad: a\nline  Content-Length: 5\n",
                             "send " + "".join("\\x%02x" % (b * 25) for b in range(10)) + "\nclose\n")),
        ]
        ports = {}
        for name, script in scripted:
            peer, ports[name] = replay(work, name, script)
            peers.append(peer)
        base = "http://127.0.0.1:%d/" % port
        # (what, address, saved name, content or None for no file)
        cases = [
            ("a server-sent name with another extension", base + "named.bin", "report.pdf", files["named.bin"]),
            ("a file of 0 bytes", base + "zero.bin", "zero.bin", b""),
            ("a file of 1 byte", base + "one.bin", "one.bin", files["one.bin"]),
            ("a file of 2 bytes", base + "two.bin", "two.bin", files["two.bin"]),
            ("range replies a byte late", "http://127.0.0.1:%d/shifted.bin" % shifted_port, "shifted.bin", data),
            ("a chunk size past the bound", "http://127.0.0.1:%d/c.bin" % ports["bad-chunk"], "c.bin", None),
            ("a Content-Length of 20 digits", "http://127.0.0.1:%d/l.bin" % ports["long-length"], "l.bin", None),
            ("a flood of blank lines", "http://127.0.0.1:%d/b.bin" % ports["flood"], "b.bin", None),
            ("a redirect to a file address", "http://127.0.0.1:%d/r.bin" % ports["to-file"], "r.bin", None),
            ("a body cut short, no ranges", "http://127.0.0.1:%d/s.bin" % ports["short"], "s.bin", None),
            ("a folded Content-Length", "http://127.0.0.1:%d/f.bin" % ports["folded"], "f.bin",
             bytes(b * 25 for b in range(10))),
        ]
        for what, address, saved, content in cases:
            out = os.path.join(work, "out-" + saved)
            began = time.monotonic()
            try:
                run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh"), address, out],
                                     env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=PREFIX), capture_output=True,
                                     text=True, errors="replace", timeout=RUN_BOUND)
                status, tail = run.returncode, (run.stdout + run.stderr).strip().splitlines()[-2:]
            except subprocess.TimeoutExpired:
                status, tail = None, ["still running after %d s" % RUN_BOUND]
            seconds = time.monotonic() - began
            path = os.path.join(out, saved)
            got = open(path, "rb").read() if os.path.isfile(path) else None
            listed = sorted(os.listdir(out)) if os.path.isdir(out) else []
            if content is None:
                ok = status not in (0, None) and not listed
            else:
                # Complete only when byte-exact; a shifted server may also end with its error.
                ok = (status == 0 and got == content) or (what.startswith("range") and status not in (0, None)
                                                          and got is None)
            print("%-45s status %s, %.0f s, files %s: %s" % (what, status, seconds, listed, "ok" if ok else "FAILED"))
            if not ok:
                failures.append(what)
                print("    " + "\n    ".join(tail))
        # The program itself, as the README's job starts it: with /q it ends by itself when its
        # download fails, with status 1, and no box waits for an answer.
        out = os.path.join(work, "out-direct")
        os.makedirs(out)
        command = ('. "%s/scripts/wine-env.sh"; folder=$(winepath -w "%s"); exec wine "%s/app/OrxApp.exe" '
                   '/d "http://127.0.0.1:%d/c.bin" /p "$folder" /n /q' % (ROOT, out, BUILD, ports["bad-chunk"]))
        if not os.environ.get("DISPLAY"):
            command = 'xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c \'%s\'' % command.replace("'", "'\\''")
        began = time.monotonic()
        try:
            status = subprocess.run(["bash", "-c", command],
                                    env=dict(os.environ, BUILD_DIR=BUILD, ROOT=ROOT, WINEPREFIX=PREFIX),
                                    capture_output=True, timeout=RUN_BOUND).returncode
        except subprocess.TimeoutExpired:
            status = None
        ok = status == 1 and not os.listdir(out)
        print("%-45s status %s, %.0f s: %s" % ("the program with /n /q on a failing address", status,
                                              time.monotonic() - began, "ok" if ok else "FAILED"))
        if not ok:
            failures.append("the program with /n /q")
    finally:
        for peer in peers:
            peer.stop()
        nginx.terminate()
        nginx.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
