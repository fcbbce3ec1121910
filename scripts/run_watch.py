#!/usr/bin/env python3
"""Runs OrxApp.exe on one address and follows its download until it ends.

Usage: run_watch.py <exe> <watcher exe> <address> <folder> [extra switches...]
The program gets /d, /p, /n and /q.  Beside it runs the watcher (OrxRunWatch.exe), which reads the
download's record and the size of its data folder inside the same Wine session every 100 ms and
reports by lines; the progress line shows the bytes, the share, the rate over the last five
seconds and the time left at that rate.  The run ends with the file's path (status 0) as soon as
the download is complete, or with the download's error and its log (status 1), after which the
program is ended.  Nothing
waits on a box: a failed download's message is read from its record, not from the screen.  Run
again with the same address and folder after a kill or an interruption, the program goes on with
the listed download (a complete one ends the run at once with its path): the same address, port
included (or the one a redirected download was first given), in the same folder, under the /f name
as the program saves it.  A job whose address went to the program already running follows it
there and ends with status 1 once that program has ended without it; an address the program
refuses ends the job at once with status 1 and the program's reason.  Interrupted (Ctrl-C, TERM,
HUP), the script ends the program it started and exits with 128 + the signal; the download
stays resumable."""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = float(os.environ.get("ORX_RUN_TIMEOUT", "3600"))
READY_TIMEOUT = 120.0   # the watcher's first line: Wine may be setting up its prefix
EXIT_TIMEOUT = 20.0     # the program's own end after its download completed


class Interrupted(Exception):
    pass


def interrupted(signum, frame):
    raise Interrupted(signum)


def end_program(proc):
    """Ends the program this script started, by its own process (the Wine loader runs the
    program in the process it was started as), never another instance by name."""
    if proc is None:
        return
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=20)


class Watcher:
    """The watcher's lines, read without blocking past a deadline."""

    def __init__(self, exe, address, folder, name, errors):
        self.proc = subprocess.Popen(["wine", exe, address, folder] + ([name] if name else []), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=errors, bufsize=0)
        self.buffer = b""

    def line(self, timeout):
        """The next line, "" when none came within the timeout, None when the watcher ended."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return ""
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return ""
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode("utf-8", "replace").rstrip("\r")

    def tell(self, command):
        try:
            self.proc.stdin.write((command + "\n").encode())
        except OSError:
            pass

    def close(self):
        # The end of its input ends the watcher (its reading thread sees it first, so that no
        # thread of it is left waiting on the pipe, which Wine takes two seconds to end).
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=5)


def progress(done, size, shown):
    """The byte count to show.  While the parts are joined the data folder holds them and the
    growing file at once: every byte has arrived then, and the count neither passes the size nor
    goes back below what was shown."""
    if size > 0:
        done = min(done, size)
    return max(done, shown)


def windows_paths(text):
    """The drive paths a message names, each up to the bracket, space-free end or line end that
    closes it."""
    return [m.rstrip(" .") for m in re.findall(r"[A-Za-z]:\\[^()\r\n]*?(?=\)|\s+to\s|\s+The\s|$)", text)]


def wine_folder(folder):
    """The folder's Windows path as Wine names it, from the prefix's drive links (the drive whose root
    holds it most closely), so that the program can start beside the watcher instead of after it;
    None when no drive holds it or a name in it has no Windows form (the watcher names it then)."""
    devices = os.path.join(os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine"), "dosdevices")
    roots = {}
    try:
        for name in os.listdir(devices):
            if re.fullmatch(r"[a-z]:", name):
                try:
                    st = os.stat(os.path.join(devices, name))
                except OSError:
                    continue
                roots.setdefault((st.st_dev, st.st_ino), name.upper())
    except OSError:
        return None
    path, names = os.path.abspath(folder), []
    while True:
        try:
            st = os.stat(path)
        except OSError:
            return None
        drive = roots.get((st.st_dev, st.st_ino))
        if drive:
            break
        parent, name = os.path.split(path)
        if parent == path:
            return None
        if re.search(r'[\\:*?"<>|\x00-\x1f]', name) or name.endswith((" ", ".")):
            return None
        names.insert(0, name)
        path = parent
    return drive + "\\" + "\\".join(names)


def given_name(switches):
    """The /f name among the program's switches, read as the program reads its command line: a
    switch ends a pending argument (and is itself dropped), the last /f wins."""
    name, pending = "", None
    for arg in switches:
        if arg[:1] in ("/", "-"):
            # /d, /p and /f take the next plain parameter.
            pending = None if pending or arg[1:].lower() not in ("d", "p", "f") else arg[1:].lower()
            continue
        if pending == "f":
            name = arg
        pending = None
    return name


def unix_path(windows):
    try:
        return subprocess.run(["winepath", "-u", windows], capture_output=True, text=True,
                              timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


class Rate:
    """The transfer rate over the last few seconds of counts, as bytes per second; None until the
    counts span a second."""

    SPAN = 5.0

    def __init__(self):
        self.samples = []

    def add(self, now, done):
        self.samples.append((now, done))
        # Keep one sample at least SPAN old, so that the rate always covers that much time.
        while len(self.samples) > 2 and now - self.samples[1][0] >= self.SPAN:
            self.samples.pop(0)

    def per_second(self):
        if len(self.samples) < 2:
            return None
        (t0, d0), (t1, d1) = self.samples[0], self.samples[-1]
        if t1 - t0 < 1.0:
            return None
        return max(0, d1 - d0) / (t1 - t0)


def rate_text(per_second):
    """A rate in the program's units (1 KB = 1024 bytes)."""
    for unit, scale in (("GB", 1 << 30), ("MB", 1 << 20), ("KB", 1 << 10)):
        if per_second >= scale:
            return "%.2f %s/sec" % (per_second / scale, unit)
    return "%d Bytes/sec" % per_second


def time_left_text(seconds):
    """A time as the program's window shows it."""
    seconds = int(seconds + 0.5)
    hours, minutes, seconds = seconds // 3600, seconds // 60 % 60, seconds % 60
    if hours:
        return "%d hour(s) %d min" % (hours, minutes)
    if minutes:
        return "%d min %d sec" % (minutes, seconds)
    return "%d sec" % seconds


def progress_line(done, size, per_second):
    """The bytes, the share, and once known the rate and the time left at that rate."""
    line = "%d / %s bytes" % (done, size if size > 0 else "?")
    if size > 0:
        line += " (%d%%)" % (min(done, size) * 100 // size)
    if per_second is not None:
        line += ", " + rate_text(per_second)
        if size > done and per_second > 0:
            line += ", " + time_left_text((size - done) / per_second) + " left"
    return line


def show_progress(done, size, last, per_second=None):
    line = progress_line(done, size, per_second)
    if line != last:
        # A shorter line blanks what is left of the longer one before it.
        print("\r" + line.ljust(len(last)), end="", flush=True)
    return line


def main():
    exe, watch_exe, address, folder = sys.argv[1:5]
    extra = sys.argv[5:]
    os.makedirs(folder, exist_ok=True)
    wine_output = tempfile.TemporaryFile()
    windows_folder = wine_folder(folder)
    watcher = Watcher(watch_exe, address, windows_folder or folder, given_name(extra), wine_output)
    proc = None

    def start_program():
        # Wine's own processes that the program starts (its desktop, its services) outlive it for a
        # moment: they get the program's output, so a caller reading this script's output sees its
        # end when the script ends.  What Wine writes there is shown when the run fails.
        started = subprocess.Popen(["wine", exe, "/d", address, "/p", windows_folder, "/n", "/q"] + extra,
                                   stdin=subprocess.DEVNULL, stdout=wine_output, stderr=wine_output)
        watcher.tell("started")
        return started

    try:
        # With the folder named here the program starts at once: the watcher takes a download that
        # appears before its first look for the one listed.
        if windows_folder:
            proc = start_program()
        first = watcher.line(READY_TIMEOUT)
        if not first or not first.startswith("ready\t"):
            print("The watcher did not start.", file=sys.stderr)
            end_program(proc)
            return 1
        if not proc:
            windows_folder = first.split("\t")[1]
            proc = start_program()
        status = watch(watcher, proc)
        if status == 1:
            wine_output.seek(0)
            sys.stderr.write(wine_output.read().decode("utf-8", "replace"))
        return status
    except (Interrupted, KeyboardInterrupt) as stop:
        # The program this run started ends with it; what it has downloaded stays for the next run.
        end_program(proc)
        signum = stop.args[0] if isinstance(stop, Interrupted) else signal.SIGINT
        print()
        print("Interrupted: the download stays resumable; run the same command again to go on.", file=sys.stderr)
        return 128 + int(signum)
    finally:
        watcher.close()


def ended_text(reason, status):
    """The line that tells why a run ended without its file."""
    if reason == "held":
        return ("The program that took the download over ended before it completed; run the same command "
                "again to go on.")
    if reason == "none":
        return "The program took no download of the address (status %d)." % status
    return "The program ended before the download completed (status %d)." % status


def watch(watcher, proc):
    started, last, told_end, shown, size = time.monotonic(), "", False, 0, 0
    rate = Rate()
    while True:
        if not told_end and proc.poll() is not None:
            # Ending with 0 before the file is there, the program gave its address to the instance
            # already running: the download goes on there.
            watcher.tell("handed" if proc.returncode == 0 else "ended")
            told_end = True
        line = watcher.line(0.05)
        if line is None:
            print()
            print("The watcher ended before the download did.", file=sys.stderr)
            end_program(proc)
            return 1
        fields = line.split("\t")
        if fields[0] == "progress":
            size = int(fields[2])
            shown = progress(int(fields[1]), size, shown)
            rate.add(time.monotonic(), shown)
            last = show_progress(shown, size, last, rate.per_second())
        elif not line and last:
            # No new byte: the rate falls as the time passes.
            rate.add(time.monotonic(), shown)
            last = show_progress(shown, size, last, rate.per_second())
        elif fields[0] == "complete":
            print()
            print(fields[1], flush=True)
            # Downloads that later runs handed to this program still run in it: it ends by itself
            # once they have ended too.
            if len(fields) > 2 and fields[2].isdigit() and int(fields[2]) > 0:
                return 0
            # The program ends by itself once its download has completed (/q).
            try:
                proc.wait(timeout=EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                end_program(proc)
            return 0
        elif fields[0] == "failed":
            print()
            print("Download failed (%s): %s" % (fields[1], fields[2]), file=sys.stderr)
            # The message names Windows paths (a copy kept in the temporary folder): their own names too.
            for windows in windows_paths(fields[2]):
                unix = unix_path(windows)
                if unix and os.path.exists(unix):
                    print("  %s is %s" % (windows, unix), file=sys.stderr)
            if len(fields) > 3 and fields[3]:
                print("Log: " + fields[3], file=sys.stderr)
            end_program(proc)
            return 1
        elif fields[0] == "ended":
            print()
            print(ended_text(fields[1] if len(fields) > 1 else "", proc.returncode), file=sys.stderr)
            return 1
        if time.monotonic() - started > TIMEOUT:
            print()
            print("Download failed: timed out", file=sys.stderr)
            end_program(proc)
            return 1


if __name__ == "__main__":
    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        signal.signal(getattr(signal, name), interrupted)
    sys.exit(main())
