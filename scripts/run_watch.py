#!/usr/bin/env python3
"""Runs OrxApp.exe on one address and follows its download until it ends.

Usage: run_watch.py <exe> <address> <windows folder> [extra switches...]
The program gets /d, /p, /n and /q.  Progress is read from the download's registry record and
the size of its data folder; the run ends with the file's path (status 0), or with the download's
error and its log (status 1), after which the program is ended.  Nothing waits on a box: a failed
download's message is read from its record, not from the screen.  Run again with the same address
and folder after a kill or an interruption, the program goes on with the listed download (a
complete one ends the run at once with its path).  Interrupted (Ctrl-C, TERM, HUP), the script
ends the program it started and exits with 128 + the signal; the download stays resumable."""
import os
import re
import signal
import subprocess
import sys
import time
import urllib.parse

KEY = r"HKCU\Software\OrvexData"
POLL = 1.0
TIMEOUT = float(os.environ.get("ORX_RUN_TIMEOUT", "3600"))


def reg_query():
    """{download id: {value name: (type, data)}} of the program's key."""
    try:
        out = subprocess.run(["wine", "reg", "query", KEY, "/s"], capture_output=True, text=True,
                             errors="replace", timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return {}
    records, current = {}, None
    for line in out.splitlines():
        m = re.match(r"^HKEY_CURRENT_USER\\Software\\OrvexData\\(\d+)\s*$", line.strip())
        if m:
            current = records.setdefault(int(m.group(1)), {})
            continue
        if line.startswith("HKEY_"):
            current = None
            continue
        m = re.match(r"^\s+(\S+)\s+(REG_\w+)\s*(.*)$", line)
        if m and current is not None:
            current[m.group(1)] = (m.group(2), m.group(3).strip())
    return records


def as_int(value):
    if not value:
        return 0
    kind, data = value
    if kind == "REG_DWORD":
        return int(data, 16) if data.startswith("0x") else int(data or 0)
    digits = re.sub(r"[^0-9a-fA-F]", "", data)
    if not digits:
        return 0
    return int.from_bytes(bytes.fromhex(digits[:16]), "little")


def unix_path(windows):
    try:
        return subprocess.run(["winepath", "-u", windows], capture_output=True, text=True,
                              timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


def folder_bytes(path):
    total = 0
    if path and os.path.isdir(path):
        for name in os.listdir(path):
            full = os.path.join(path, name)
            if os.path.isfile(full) and not name.endswith(".log"):
                total += os.path.getsize(full)
    return total


def newest_file(folder, since):
    best = None
    for name in os.listdir(folder):
        full = os.path.join(folder, name)
        if os.path.isfile(full) and os.path.getmtime(full) >= since - 2:
            if best is None or os.path.getmtime(full) > os.path.getmtime(best):
                best = full
    return best


def wide_text(value):
    """The text of a REG_NONE value that holds a wide string scrambled as the program stores its
    local names (EncLNFSW: each character's low byte XOR 0x13, up to the terminating zero)."""
    if not value:
        return ""
    digits = re.sub(r"[^0-9a-fA-F]", "", value[1])
    raw = bytes.fromhex(digits[: len(digits) // 2 * 2])
    chars = []
    for i in range(0, len(raw) - 1, 2):
        unit = raw[i] | raw[i + 1] << 8
        if unit == 0:
            break
        chars.append(chr(unit ^ 0x13))
    return "".join(chars)


def address_parts(address):
    """(host, folder path, file name) of an address, as the program keeps them in its record."""
    parts = urllib.parse.urlsplit(address)
    path = urllib.parse.unquote(parts.path or "/")
    folder, _, name = path.rpartition("/")
    return (parts.hostname or "").lower(), folder + "/", name


def rtmp_record_matches(record, address):
    """Whether a record holds this rtmp address: the program keeps the application as the path
    and the play path as the name, an .flv ending cut off and mp4: put before an .mp4 or .f4v."""
    parts = urllib.parse.urlsplit(address)
    port = parts.port or 1935
    if as_int(record.get("Port")) not in (port, 0):
        return False
    rest = address.split("://", 1)[1]
    rest = rest[rest.find("/") + 1:] if "/" in rest else ""
    app = record.get("Path", ("", ""))[1]
    name = record.get("FileName", ("", ""))[1]
    if app == rest:
        return True  # the whole address is the application (a play path given by slist=)
    forms = {app + "/" + name, app + "/" + name + ".flv"}
    if name.startswith("mp4:"):
        forms.add(app + "/" + name[4:])
    return rest in forms


def listed_download(records, address, windows_folder):
    """The id of a download of the address that the program lists in the folder, or None: run
    again, the program goes on with it."""
    host, folder, name = address_parts(address)
    rtmp = address.lower().startswith("rtmp://")
    wanted = windows_folder.rstrip("\\").lower()
    for download, record in sorted(records.items()):
        if record.get("Host", ("", ""))[1].lower() != host:
            continue
        if rtmp:
            if not rtmp_record_matches(record, address):
                continue
        else:
            if urllib.parse.unquote(record.get("FileName", ("", ""))[1]) != name:
                continue
            stored = urllib.parse.unquote(record.get("Path", ("", "/"))[1])
            if stored.rstrip("/") != folder.rstrip("/"):
                continue
        target = wide_text(record.get("EncLNFSW"))
        if target.rpartition("\\")[0].lower() == wanted:
            return download
    return None


def end_program(proc):
    """Ends the program this script started, by its own process (the Wine loader runs the
    program in the process it was started as), never another instance by name."""
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=20)


class Interrupted(Exception):
    pass


def interrupted(signum, frame):
    raise Interrupted(signum)


def main():
    exe, address, folder = sys.argv[1:4]
    extra = sys.argv[4:]
    unix_folder = unix_path(folder) or folder
    os.makedirs(unix_folder, exist_ok=True)
    first = reg_query()
    before = set(first)
    listed = listed_download(first, address, folder)
    started = time.time()
    proc = subprocess.Popen(["wine", exe, "/d", address, "/p", folder, "/n", "/q"] + extra)
    try:
        return watch(proc, address, unix_folder, before, listed, started)
    except (Interrupted, KeyboardInterrupt) as stop:
        # The program this run started ends with it; what it has downloaded stays for the next run.
        end_program(proc)
        signum = stop.args[0] if isinstance(stop, Interrupted) else signal.SIGINT
        print()
        print("Interrupted: the download stays resumable; run the same command again to go on.", file=sys.stderr)
        return 128 + int(signum)


def watch(proc, address, unix_folder, before, listed, started):
    download, data_folder, last_line, ended_polls = listed, "", "", 0
    while True:
        time.sleep(POLL)
        records = reg_query()
        fresh = sorted(i for i in records if i not in before)
        if fresh:
            download = fresh[-1]
        record = records.get(download, {}) if download else {}
        if record.get("LocalPath") and not data_folder:
            data_folder = unix_path(record["LocalPath"][1])
        status = as_int(record.get("Status"))
        size = as_int(record.get("FileSize"))
        done = size if status == 3 else folder_bytes(data_folder)
        line = "%d / %s bytes" % (done, size if size > 0 else "?")
        if size > 0:
            line += " (%d%%)" % (min(done, size) * 100 // size)
        if line != last_line:
            print("\r" + line, end="", flush=True)
            last_line = line
        result = as_int(record.get("dwnlrs"))
        if proc.poll() is not None:
            # The record as the program left it: the poll above may be older than its end.
            records = reg_query()
            fresh = sorted(i for i in records if i not in before)
            if fresh:
                download = fresh[-1]
            record = records.get(download, record) if download else record
            status = as_int(record.get("Status"))
            result = as_int(record.get("dwnlrs"))
            print()
            target = wide_text(record.get("EncLNFSW"))
            path = unix_path(target) if target else ""
            if not path or not os.path.isfile(path):
                path = newest_file(unix_folder, started)
            if status == 3 and path:
                print(path)
                return 0
            # With /q the program ends by itself when its download fails.
            if result:
                text = record.get("lastResult", ("", ""))[1]
                print("Download failed (%d): %s" % (result, text), file=sys.stderr)
            else:
                print("The program ended before the download completed (status %d)." % proc.returncode,
                      file=sys.stderr)
            return 1
        # A run that ended with a result and is no longer downloading has failed.
        ended_polls = ended_polls + 1 if result and status not in (1, 3, 5) else 0
        if ended_polls >= 3 or time.time() - started > TIMEOUT:
            print()
            text = record.get("lastResult", ("", "timed out"))[1] if result else "timed out"
            print("Download failed (%d): %s" % (result, text), file=sys.stderr)
            log = [n for n in os.listdir(data_folder)] if data_folder and os.path.isdir(data_folder) else []
            for name in log:
                if name.endswith(".log"):
                    print("Log: " + os.path.join(data_folder, name), file=sys.stderr)
            end_program(proc)
            return 1


if __name__ == "__main__":
    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        signal.signal(getattr(signal, name), interrupted)
    sys.exit(main())
