#!/usr/bin/env python3
"""RTMP downloads through the README's main job, killed (kill -9 of the program) while they write
and run again with the same address and folder.  nginx's RTMP module serves an FLV that ffmpeg
makes and flvmeta indexes as it leaves it: nginx cannot read that index ("flv: init index error")
and plays the file from its start whatever time is asked, so every resumed range gets the stream
from its start again.  The last run must end with status 0 and the file's path, and the file must
be the source's stream tag by tag (type, time, size and bytes of every audio and video tag) with
ffprobe's packets and duration; run once more, the job ends at once with the same path.
Usage: rtmp_main_job_run.py <repository> <build folder>"""
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import misbehaving_servers_run as common  # noqa: E402  (reads the same arguments)

ROOT, BUILD = common.ROOT, common.BUILD
CLIP_SECONDS = 40
KILL_BOUND = 180  # seconds a run may take to reach its kill point
RUN_BOUND = 300   # seconds the last run may take


def make_clip(folder):
    raw = os.path.join(folder, "raw.flv")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=22050", "-t", str(CLIP_SECONDS), "-c:v", "flv1", "-g", "25",
                    "-c:a", "libmp3lame", "-ar", "22050", "-f", "flv", raw], check=True)
    clip = os.path.join(folder, "www", "clip.flv")
    subprocess.run(["flvmeta", "-U", raw, clip], check=True, stdout=subprocess.DEVNULL)
    os.chmod(clip, 0o644)
    return clip


def start_rtmp_nginx(work):
    port = common.free_port()
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write("load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\nmaster_process off;\n"
                "pid %s/nginx.pid;\nerror_log %s/error.log info;\nevents { worker_connections 64; }\n"
                "rtmp { server { listen 127.0.0.1:%d; application vod { play %s/www; } } }\n"
                % (work, work, port, work))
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
    raise RuntimeError("nginx's RTMP module did not start")


def media_tags(path):
    """The audio and video tags of an FLV file: (type, time, size, digest of the bytes)."""
    data = open(path, "rb").read()
    pos, tags = 13 if data[:3] == b"FLV" else 0, []
    while pos + 15 <= len(data):
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        ts = int.from_bytes(data[pos + 4:pos + 7], "big") | data[pos + 7] << 24
        if data[pos] in (8, 9):
            tags.append((data[pos], ts, size, hashlib.sha1(data[pos + 11:pos + 11 + size]).hexdigest()))
        pos += 15 + size
    return tags, pos == len(data)


def probe(path):
    return subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                           "format=duration:stream=codec_type,nb_read_packets", "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout


def program_of(session):
    """The program's own process in the session that ran run.sh (the Wine loader runs it as the
    process it was started as)."""
    out = subprocess.run(["ps", "-o", "pid=,args=", "-s", str(session)], capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) > 1 and fields[1].endswith("OrxApp.exe"):
            return int(fields[0])
    return None


def none_left(session):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if not subprocess.run(["ps", "-o", "pid=", "-s", str(session)], capture_output=True, text=True).stdout.strip():
            return True
        time.sleep(0.2)
    return False


def run_and_kill(address, out, log, more):
    """The main job, its program killed once the data folder grew by `more` bytes past what it
    showed first; an error text, or None."""
    with open(log, "wb") as output:
        job = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh"), address, out],
                               env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=common.PREFIX), stdout=output, stderr=subprocess.STDOUT,
                               start_new_session=True)
    first, deadline = None, time.monotonic() + KILL_BOUND
    while time.monotonic() < deadline:
        shown = [int(p.split(b" / ")[0]) for p in open(log, "rb").read().replace(b"\r", b"\n").split(b"\n")
                 if b" / " in p and p.split(b" / ")[0].isdigit()]
        if shown:
            first = shown[0] if first is None else first
            if shown[-1] >= first + more:
                break
        if job.poll() is not None:
            return "the run ended before it was killed (status %s)" % job.returncode
        time.sleep(0.1)
    else:
        job.kill()
        return "the run did not reach its kill point"
    program = program_of(job.pid)
    if program is None:
        job.kill()
        return "the program was not found"
    os.kill(program, signal.SIGKILL)
    status = job.wait(timeout=60)
    if status == 0:
        return "run.sh exited 0 although its program was killed"
    if not none_left(job.pid):
        return "the killed run left processes behind"
    return None


def main():
    work = tempfile.mkdtemp(prefix="orx-rtmpjob-")
    os.chmod(work, 0o755)  # nginx reads the files as another user
    os.makedirs(os.path.join(work, "www"))
    failures = []
    nginx = None
    try:
        clip = make_clip(work)
        size = os.path.getsize(clip)
        nginx, port = start_rtmp_nginx(work)
        address = "rtmp://127.0.0.1:%d/vod/clip.flv" % port
        out = os.path.join(work, "out")
        began = time.monotonic()
        # Killed at a quarter of the stream, then again a fifth further on.
        for n, more in enumerate((size // 4, size // 5)):
            error = run_and_kill(address, out, os.path.join(work, "kill%d.out" % n), more)
            if error:
                failures.append("kill %d: %s" % (n + 1, error))
                break
        if not failures:
            run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh"), address, out],
                                 env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=common.PREFIX), capture_output=True, text=True,
                                 errors="replace", timeout=RUN_BOUND)
            got = os.path.join(out, "clip.flv")
            lines = run.stdout.strip().splitlines()
            if run.returncode != 0 or not lines or lines[-1] != got:
                failures.append("the last run: status %d, %s" % (run.returncode, (run.stdout + run.stderr)[-400:]))
            elif sorted(os.listdir(out)) != ["clip.flv"]:
                failures.append("the folder holds %s" % sorted(os.listdir(out)))
            else:
                want, _ = media_tags(clip)
                have, whole = media_tags(got)
                first = next((i for i, (a, b) in enumerate(zip(want, have)) if a != b), min(len(want), len(have)))
                if not whole or want != have:
                    failures.append("the tags differ: %d in the source, %d in the file, first difference at %d%s"
                                    % (len(want), len(have), first, "" if whole else ", a torn tag"))
                if probe(got) != probe(clip):
                    failures.append("ffprobe finds %r, the source %r" % (probe(got), probe(clip)))
                if subprocess.run(["flvmeta", "--check", "--quiet", got]).returncode != 0:
                    failures.append("flvmeta finds errors in the file")
                again = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh"), address, out],
                                       env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=common.PREFIX), capture_output=True, text=True,
                                       errors="replace", timeout=RUN_BOUND)
                if again.returncode != 0 or again.stdout.strip().splitlines()[-1:] != [got]:
                    failures.append("run once more: status %d" % again.returncode)
        if "flv: init index error" not in open(os.path.join(work, "error.log"), errors="replace").read():
            failures.append("nginx could seek in the file")
        print("%-60s %.0f s: %s" % ("a file nginx cannot seek in, killed twice and run again",
                                    time.monotonic() - began, "FAILED" if failures else "ok"))
    finally:
        if nginx:
            nginx.terminate()
            nginx.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("failed: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
