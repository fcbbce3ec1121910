#!/usr/bin/env python3
"""FTP servers that lie or break off, through the README's main job: each case runs scripts/run.sh on
an address of the scripted FTP server (tests/support/ftp_modes.py) and ends, within a bound, with
its exit status and with the file byte-exact or no file at all.
Usage: ftp_main_job_run.py <repository> <build folder>"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files beside the sources
import misbehaving_servers_run as shared  # noqa: E402  (the same arguments; its peers and bound)

ROOT, BUILD, RUN_BOUND = shared.ROOT, shared.BUILD, shared.RUN_BOUND
loopback_peers = shared.loopback_peers


def run_main_job(address, out):
    """(exit status or None when still running at the bound, last lines, all it printed, seconds)"""
    began = time.monotonic()
    try:
        run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh"), address, out],
                             env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=shared.PREFIX), capture_output=True, text=True,
                             errors="replace", timeout=RUN_BOUND)
        printed = run.stdout + run.stderr
        status, tail = run.returncode, printed.strip().splitlines()[-2:]
    except subprocess.TimeoutExpired:
        printed, status, tail = "", None, ["still running after %d s" % RUN_BOUND]
    return status, tail, printed, time.monotonic() - began


def main():
    work = tempfile.mkdtemp(prefix="orx-ftpjob-")
    root = os.path.join(work, "root")
    os.makedirs(root)
    data = os.urandom(3 * 1024 * 1024 + 7)
    with open(os.path.join(root, "h.bin"), "wb") as f:
        f.write(data)
    mismatch = "Download failed (30064): Cannot download this file. Details: The file on the server is not of " \
               "the size the server stated"
    # (what, modes, file asked for, content or None for no file, a text the run prints or None)
    cases = [
        ("size unknown, 426 after each chunk", "no-size,list-vms,close-early,chunk-1000000", "h.bin", data, None),
        ("SIZE smaller than the file", "size-small", "h.bin", None, mismatch),
        ("SIZE larger than the file", "size-big", "h.bin", None, None),
        ("a RETR reply's size with separators", "no-size,list-vms,retr-commas", "h.bin", data, None),
        ("the name \"..\"", "plain", "%2E%2E", None, None),
    ]
    failures = []
    try:
        for n, (what, modes, name, content, says) in enumerate(cases):
            peer = loopback_peers.FtpModePeer(os.path.join(work, "peer%d" % n), root, modes)
            os.makedirs(peer.folder, exist_ok=True)
            answer = peer.start()
            if not answer.startswith("OK"):
                failures.append(what)
                print("%s: the server did not start: %s" % (what, answer))
                continue
            port = int(answer.split()[1])
            out = os.path.join(work, "out%d" % n)
            try:
                status, tail, printed, seconds = run_main_job("ftp://127.0.0.1:%d/%s" % (port, name), out)
            finally:
                peer.stop()
            listed = sorted(os.listdir(out)) if os.path.isdir(out) else []
            if content is None:
                ok = status not in (0, None) and not listed
            else:
                path = os.path.join(out, name)
                got = open(path, "rb").read() if os.path.isfile(path) else None
                ok = status == 0 and listed == [name] and got == content
            if says is not None and says not in " ".join(printed.split()):
                ok = False
                tail.append("does not print: " + says)
            print("%-40s status %s, %.0f s, files %s: %s" % (what, status, seconds, listed, "ok" if ok else "FAILED"))
            if not ok:
                failures.append(what)
                print("    " + "\n    ".join(tail))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
