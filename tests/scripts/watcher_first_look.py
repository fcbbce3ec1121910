#!/usr/bin/env python3
"""The main job's watcher follows a record that the program was still writing at the watcher's first
look.  A second start hands its address to the running program, which writes the new download's
record value by value while the second job's watcher takes its first look: a record caught then
(its key alone, or its address without its file's name yet) is this job's download once its values
are there, not one that was listed before the job began.

Each case stores a record as it is caught half written, starts scripts' OrxRunWatch.exe on its
address and folder (it says "ready" with no listed download), completes the record and its file,
and the watcher then says "complete" with the file's path.
Usage: watcher_first_look.py <repository> <build folder>"""
import importlib.util
import os
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
# The tests' own prefix: the records written here never join the user's list.
PREFIX = os.environ.get("ORX_TESTS_PREFIX") or os.path.join(BUILD, "wineprefix-tests")
READY_BOUND = 120  # seconds: Wine may be setting its prefix up
COMPLETE_BOUND = 20  # the watcher looks every 100 ms; a second is plenty beside Wine's starts
RECORD = 1900000000 + os.getpid() % 100000  # far past any id the program gives
KEY = "HKEY_CURRENT_USER\\Software\\OrvexData\\%d" % RECORD


def wine_env():
    return dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=PREFIX)


# The watcher is driven as scripts/run_watch.py drives it, in the environment scripts/wine-env.sh makes.
spec = importlib.util.spec_from_file_location("run_watch", os.path.join(ROOT, "scripts", "run_watch.py"))
run_watch = importlib.util.module_from_spec(spec)
spec.loader.exec_module(run_watch)
WINE_ENV = dict(line.split("=", 1) for line in subprocess.run(
    ["bash", "-c", '. "%s/scripts/wine-env.sh"; env -0' % ROOT], env=wine_env(), capture_output=True,
    text=True, check=True).stdout.split("\0") if "=" in line)
os.environ.update(WINE_ENV)


def import_reg(work, lines):
    path = os.path.join(work, "record.reg")
    with open(path, "w", newline="\r\n") as f:
        f.write("REGEDIT4\n\n" + "\n".join(lines) + "\n\n")
    script = '. "%s/scripts/wine-env.sh"; wine regedit /S "$(winepath -w "%s")"' % (ROOT, path)
    subprocess.run(["bash", "-c", script], env=wine_env(), timeout=120, check=True)


def hex_bytes(data):
    return ",".join("%02x" % b for b in data)


def scrambled(name):
    """A local name as the program stores it (EncLNFSW): each UTF-16 unit XOR 0x13, then a zero."""
    units = [ord(c) ^ 0x13 for c in name] + [0]
    return bytes(b for u in units for b in (u & 255, u >> 8))


def reg_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run_case(work, name, first_values):
    out = os.path.join(work, name)
    os.makedirs(out)
    folder = "Z:" + out.replace("/", "\\")
    target = folder + "\\w.bin"
    data = os.urandom(4096)
    address = "http://127.0.0.1:9/files/w.bin"
    rest = ['"Host"="127.0.0.1"', '"Port"=dword:00000009', '"TPswitch"=dword:00000001', '"Path"="/files/"',
            '"FileName"="w.bin"', '"Url0"=' + reg_text(address), '"LocalPath"=' + reg_text(folder + "\\"),
            '"FileSize"=hex(0):' + hex_bytes(len(data).to_bytes(8, "little")),
            '"EncLNFSW"=hex(0):' + hex_bytes(scrambled(target)), '"Status"=dword:00000003']
    import_reg(work, ["[-%s]" % KEY, "", "[%s]" % KEY] + first_values)
    watcher = run_watch.Watcher(os.path.join(BUILD, "scripts", "OrxRunWatch.exe"), address, folder, None,
                                subprocess.DEVNULL)
    try:
        ready = watcher.line(READY_BOUND)
        if ready != "ready\t%s\t0" % folder:
            raise RuntimeError("%s: the watcher's first line: %r" % (name, ready))
        with open(os.path.join(out, "w.bin"), "wb") as f:
            f.write(data)
        import_reg(work, ["[%s]" % KEY] + rest)
        watcher.tell("started")
        deadline = time.monotonic() + COMPLETE_BOUND
        while True:
            line = watcher.line(max(0.0, deadline - time.monotonic()))
            if not line:
                raise RuntimeError("%s: the watcher did not follow the record once it was written" % name)
            if line.startswith("complete\t"):
                break
            if not line.startswith("progress\t"):
                raise RuntimeError("%s: the watcher said %r" % (name, line))
        # The third field counts the other running downloads of the prefix: not this case's.
        if line.split("\t")[:2] != ["complete", out + "/w.bin"]:
            raise RuntimeError("%s: the watcher said %r" % (name, line))
    finally:
        watcher.close()
    print("%s: followed once written, %s" % (name, line.split("\t")[1]))


def main():
    work = tempfile.mkdtemp(prefix="orx-firstlook.")
    cases = [
        # the key created, nothing written into it yet
        ("key-alone", ['"dateAdded"="Dec 28 09:00:00 2026"']),
        # the address written, the file's name not yet
        ("no-name-yet", ['"Host"="127.0.0.1"', '"Port"=dword:00000009', '"TPswitch"=dword:00000001',
                         '"Path"="/files/"', '"FileName"="w.bin"', '"Status"=dword:00000001']),
    ]
    try:
        for name, first_values in cases:
            run_case(work, name, first_values)
    finally:
        import_reg(work, ["[-%s]" % KEY])
        subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
