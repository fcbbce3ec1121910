#!/usr/bin/python3
# Runs Linux download clients against the same pacing peer and cases as the engine benchmark and
# prints each time as a ratio to the limit (size over the summed rates), CPU time per GiB and the
# client's peak memory.  Usage: linux_clients.py <scratch folder> <client>...  (aria2, axel)
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from loopback_peers import ThrottlePeer  # noqa: E402

KiB, MiB = 1024, 1024 * 1024
# The engine benchmark's cases (bench/HttpBench.cpp): rates by accepted connection, cycling.
CASES = [
    ("uniform 8 x 1 MiB/s, 64 MiB", 64 * MiB, [MiB]),
    ("mixed 128 KiB/s - 2 MiB/s, 64 MiB", 64 * MiB,
     [128 * KiB, 2 * MiB, 256 * KiB, MiB, 512 * KiB, 2 * MiB, 768 * KiB, 1536 * KiB]),
    ("unthrottled, 1 GiB", 1024 * MiB, [0]),
]
DEADLINE = 600.0


def command(client, url, folder, name):
    if client == "aria2":
        return ["aria2c", "-x8", "-s8", "-k1M", "-q", "--allow-overwrite=true", "--auto-file-renaming=false",
                "-d", folder, "-o", name, url]
    if client == "axel":
        return ["axel", "-n8", "-q", "-o", os.path.join(folder, name), url]
    raise ValueError("unknown client " + client)


def write_pattern(path, size):
    # The engine tests' pattern: every 16-byte line is its offset in 15 hex digits and a line feed.
    with open(path, "wb") as f:
        step = MiB
        for at in range(0, size, step):
            n = min(step, size - at)
            f.write(b"".join(b"%015x\n" % o for o in range(at, at + n, 16))[:n])


def same_file(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def run_case(client, folder, name, size, rates):
    source = os.path.join(folder, "bench.bin")
    if not os.path.exists(source) or os.path.getsize(source) != size:
        write_pattern(source, size)
    got = os.path.join(folder, "got.bin")
    for leftover in (got, got + ".aria2", got + ".st"):
        if os.path.exists(leftover):
            os.remove(leftover)
    peer = ThrottlePeer(source, ",".join(str(r) for r in rates))
    port = int(peer.start().split()[1])
    usage = os.path.join(folder, "usage.txt")
    began = time.monotonic()
    # GNU time measures each client on its own: CPU seconds and its peak resident size in KiB.
    args = ["/usr/bin/time", "-f", "%U %S %M", "-o", usage] + \
        command(client, "http://127.0.0.1:%d/bench.bin" % port, folder, "got.bin")
    try:
        code = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=DEADLINE).returncode
    except subprocess.TimeoutExpired:
        code = -1
    seconds = time.monotonic() - began
    peer.stop()
    try:
        with open(usage) as f:
            user, system, peak_kib = f.read().split()[-3:]
        cpu, peak = float(user) + float(system), int(peak_kib) / 1024.0
    except (OSError, ValueError):
        cpu, peak = float("nan"), float("nan")
    summed = sum(rates[i % len(rates)] for i in range(8))
    ratio = "%.3f" % (seconds / (size / summed)) if summed else "-"
    whole = code == 0 and same_file(source, got)
    print("%-8s %-38s %9.2f %8s %12.2f %12.1f%s" % (client, name, seconds, ratio, cpu / (size / 1024.0 / MiB),
                                                    peak, "" if whole else "  (not byte-exact or failed)"),
          flush=True)
    if os.path.exists(got):
        os.remove(got)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, size, rates in CASES:
        for client in sys.argv[2:]:
            run_case(client, folder, name, size, rates)
        os.remove(os.path.join(folder, "bench.bin"))


if __name__ == "__main__":
    main()
