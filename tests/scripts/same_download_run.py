#!/usr/bin/env python3
"""The README's main job finds the same download again, and never waits without end.

Each case runs scripts/run.sh as a user would, against Debian's nginx on two ports of 127.0.0.1:
- another port's file of the same name in the same folder is another download (its own bytes,
  under a numbered name), not the first port's file reported again;
- a download whose address redirects, killed in the middle and run again, goes on with the same
  download: byte-exact under its own name, only what was missing fetched, its parts gone, and once
  more it ends at once;
- a /f name the sanitiser changes, run again, ends at once with that file's path (no second copy);
- a job whose address went to the program of a job already running ends within seconds when that
  program is killed, and run again it resumes byte-exact;
- an address the program refuses ends the job at once with status 1 and the program's reason,
  from a program of its own and from a second start beside a running one.
Usage: same_download_run.py <repository> <build folder>"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
# The tests' prefix: the user's list in the build's own prefix gets none of these downloads.
PREFIX = os.environ.get("ORX_TESTS_PREFIX") or os.path.join(BUILD, "wineprefix-tests")
RUN_BOUND = 180    # seconds: a job still running then waits on something without end
ENDS_WITHIN = 30   # seconds: how soon a job whose program is gone, or whose address is refused, ends
MiB = 1024 * 1024


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx serving one folder per port; the access log names port, path and body bytes."""

    def __init__(self, work, roots):
        self.work = work
        self.ports = [free_port() for _ in roots]
        os.makedirs(os.path.join(work, "logs"), exist_ok=True)
        os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
        servers = "".join(
            "    server {\n        listen 127.0.0.1:%d;\n        root %s;\n"
            "        location /paced/ { limit_rate 300k; }\n"
            "        location = /r/big { return 302 /paced/big.bin; }\n    }\n" % (port, root)
            for port, root in zip(self.ports, roots))
        temp = "".join("    %s_temp_path %s/tmp;\n" % (name, work)
                       for name in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(os.path.join(work, "nginx.conf"), "w") as f:
            f.write("daemon off;\npid %s/nginx.pid;\nerror_log %s/logs/error.log;\n"
                    "events { worker_connections 128; }\nhttp {\n"
                    "    log_format sent '$server_port $uri $body_bytes_sent';\n"
                    "    access_log %s/logs/access.log sent;\n%s"
                    "    types { } default_type application/octet-stream;\n%s}\n" % (work, work, work, temp, servers))
        self.process = subprocess.Popen(["/usr/sbin/nginx", "-c", os.path.join(work, "nginx.conf"), "-p", work],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        for port in self.ports:
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), 1).close()
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        self.stop()
                        raise RuntimeError("nginx did not start")
                    time.sleep(0.05)

    def sent(self, port, path):
        """Body bytes sent for the path on the port, and the number of requests, so far."""
        total = requests = 0
        try:
            for line in open(os.path.join(self.work, "logs", "access.log")):
                fields = line.split()
                if len(fields) == 3 and fields[0] == str(port) and fields[1] == path:
                    total += int(fields[2])
                    requests += 1
        except OSError:
            pass
        return total, requests

    def settled(self, port):
        """Waits until nginx holds no connection on the port: it has logged what it sent by then."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            busy = False
            for name in ("/proc/net/tcp", "/proc/net/tcp6"):
                try:
                    lines = open(name).read().splitlines()[1:]
                except OSError:
                    continue
                for line in lines:
                    fields = line.split()
                    # 01 established, 08 close-wait: a connection nginx has not finished yet
                    if int(fields[1].split(":")[1], 16) == port and fields[3] in ("01", "08"):
                        busy = True
            if not busy:
                return
            time.sleep(0.1)
        raise RuntimeError("nginx kept the connections of a killed job")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Job:
    """scripts/run.sh in a session of its own, its output in files."""

    started = []  # every job, so that none outlives the test

    def __init__(self, work, name, address, folder, args=""):
        self.out_path = os.path.join(work, name + ".out")
        self.err_path = os.path.join(work, name + ".err")
        self.began = time.monotonic()
        env = dict(os.environ, BUILD_DIR=BUILD, ORX_ARGS=args, WINEPREFIX=PREFIX)
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh"), address, folder],
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                            start_new_session=True)
        Job.started.append(self)

    def shown(self):
        """The highest byte count the job has shown."""
        text = open(self.out_path, "rb").read().decode("utf-8", "replace")
        counts = [int(n) for n in re.findall(r"(?:^|\r)(\d+) / ", text)]
        return max(counts) if counts else 0

    def wait_shown(self, count):
        deadline = time.monotonic() + 120
        while self.shown() < count:
            if self.process.poll() is not None:
                raise RuntimeError("the job ended before %d bytes came:\n%s" % (count, self.text()))
            if time.monotonic() > deadline:
                raise RuntimeError("no %d bytes came" % count)
            time.sleep(0.1)

    def program(self):
        """The pid of the program this job started (its own process is named by its arguments)."""
        ps = subprocess.run(["ps", "-o", "pid=,args=", "-s", str(self.process.pid)], capture_output=True,
                            text=True).stdout
        for line in ps.splitlines():
            pid, _, args = line.strip().partition(" ")
            if args.split() and args.split()[0].endswith("OrxApp.exe"):
                return int(pid)
        return None

    def kill_program(self):
        pid = self.program()
        if not pid:
            raise RuntimeError("the job's program was not found")
        os.kill(pid, signal.SIGKILL)

    def end(self):
        """Ends the job's session: run.sh ends the program it started."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def finish(self, bound=RUN_BOUND):
        """Exit status and seconds; None when the job was still running at the bound."""
        try:
            status = self.process.wait(timeout=bound)
        except subprocess.TimeoutExpired:
            self.end()
            status = None
        return status, time.monotonic() - self.began

    def text(self):
        out = open(self.out_path, "rb").read().decode("utf-8", "replace")
        err = open(self.err_path, "rb").read().decode("utf-8", "replace")
        return out + err

    def path(self):
        """The last line of the job's output: the file's path when it succeeded."""
        lines = open(self.out_path, "rb").read().decode("utf-8", "replace").replace("\r", "\n").split("\n")
        lines = [line for line in lines if line.strip()]
        return lines[-1] if lines else ""


def run(work, name, address, folder, args="", bound=RUN_BOUND):
    job = Job(work, name, address, folder, args)
    status, seconds = job.finish(bound)
    return job, status, seconds


def data_folders(name):
    """The program's data folders of downloads called name (its parts and log lie there until the end;
    the emptied folder goes with them)."""
    prefix = os.path.join(PREFIX, "drive_c")
    found = []
    for top, folders, _ in os.walk(prefix):
        if os.path.basename(top) == "DwnlData":
            for user in folders:
                for folder in os.listdir(os.path.join(top, user)):
                    if folder.startswith(name + "_"):
                        found.append(os.path.join(top, user, folder))
            folders[:] = []
    return found


def random_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(size))
    os.chmod(path, 0o644)
    return open(path, "rb").read()


class Cases:
    def __init__(self, work, nginx):
        self.work, self.nginx = work, nginx
        self.failures = []

    def check(self, what, ok, job=None, detail=""):
        print("%-70s %s%s" % (what, "ok" if ok else "FAILED", ("  " + detail) if detail else ""), flush=True)
        if not ok:
            self.failures.append(what)
            if job:
                print("    " + "\n    ".join(job.text().replace("\r", "\n").strip().splitlines()[-6:]))

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def other_port(self, a, b):
        out = self.folder("out-port")
        first, status, _ = run(self.work, "port-a", "http://127.0.0.1:%d/f.bin" % self.nginx.ports[0], out)
        self.check("a port's file", status == 0 and first.path() == os.path.join(out, "f.bin") and
                   open(os.path.join(out, "f.bin"), "rb").read() == a, first)
        second, status, _ = run(self.work, "port-b", "http://127.0.0.1:%d/f.bin" % self.nginx.ports[1], out)
        got = second.path()
        _, requests = self.nginx.sent(self.nginx.ports[1], "/f.bin")
        self.check("another port's file of the name is another download",
                   status == 0 and got == os.path.join(out, "f_2.bin") and os.path.isfile(got) and
                   open(got, "rb").read() == b and requests > 0 and
                   open(os.path.join(out, "f.bin"), "rb").read() == a, second, "printed %s" % got)

    def redirect_killed(self, big):
        out = self.folder("out-redirect")
        port = self.nginx.ports[0]
        address = "http://127.0.0.1:%d/r/big" % port
        # Other runs' downloads of the name may have left theirs in the prefix.
        earlier = set(data_folders("big"))
        job = Job(self.work, "redirect-killed", address, out)
        job.wait_shown(MiB)
        job.kill_program()
        status, _ = job.finish()
        folders = [f for f in data_folders("big") if f not in earlier]
        self.check("a redirected download killed in the middle ends non-zero", status not in (0, None) and folders,
                   job, "parts in %s" % folders)
        self.nginx.settled(port)
        before, _ = self.nginx.sent(port, "/paced/big.bin")
        again, status, _ = run(self.work, "redirect-again", address, out)
        fetched = self.nginx.sent(port, "/paced/big.bin")[0] - before
        listed = sorted(os.listdir(out))
        self.check("run again, it goes on with the same download",
                   status == 0 and again.path() == os.path.join(out, "big.bin") and listed == ["big.bin"] and
                   open(os.path.join(out, "big.bin"), "rb").read() == big and 0 < fetched < len(big) - MiB // 2 and
                   not [f for f in folders if os.path.exists(f)], again,
                   "fetched %d of %d bytes again, folder %s" % (fetched, len(big), listed))
        self.nginx.settled(port)
        before = self.nginx.sent(port, "/paced/big.bin")
        third, status, seconds = run(self.work, "redirect-third", address, out)
        self.check("once more, it ends at once with the file's path",
                   status == 0 and third.path() == os.path.join(out, "big.bin") and
                   self.nginx.sent(port, "/paced/big.bin") == before and sorted(os.listdir(out)) == ["big.bin"],
                   third, "%.1f s" % seconds)

    def sanitised_names(self, a):
        address = "http://127.0.0.1:%d/f.bin" % self.nginx.ports[0]
        for given, saved in (("CON", "_CON"), ("x.bin:ads", "x.bin-ads")):
            out = self.folder("out-name-" + saved.replace(".", "-"))
            first, status, _ = run(self.work, "name-" + saved, address, out, "/f " + given)
            ok = status == 0 and first.path() == os.path.join(out, saved)
            _, before = self.nginx.sent(self.nginx.ports[0], "/f.bin")
            again, status, _ = run(self.work, "name-again-" + saved, address, out, "/f " + given)
            _, after = self.nginx.sent(self.nginx.ports[0], "/f.bin")
            self.check("/f %s run again ends with %s, no second copy" % (given, saved),
                       ok and status == 0 and again.path() == os.path.join(out, saved) and after == before and
                       sorted(os.listdir(out)) == [saved] and open(os.path.join(out, saved), "rb").read() == a,
                       again, "printed %s, folder %s" % (again.path(), sorted(os.listdir(out))))

    def refused(self, what, address, out):
        job, status, seconds = run(self.work, "refused-" + str(len(self.failures)) + "-" + str(time.monotonic()),
                                   address, out, bound=ENDS_WITHIN)
        self.check("%s: ends at once with 1" % what,
                   status == 1 and "was refused" in job.text() and not os.listdir(out), job, "%.1f s" % seconds)

    def refused_addresses(self):
        out = self.folder("out-refused")
        for what, address in (("ftp, a line feed in the name", "ftp://127.0.0.1:9/a%0Ab.bin"),
                              ("ftp, a second command in the name", "ftp://127.0.0.1:9/x%0D%0ADELE%20h5.bin"),
                              ("http, a line feed in the name", "http://127.0.0.1:9/a%0Ab.bin")):
            self.refused(what, address, out)

    def handed_and_killed(self, first_file, second_file):
        out = self.folder("out-handed")
        port = self.nginx.ports[0]
        first = Job(self.work, "handed-first", "http://127.0.0.1:%d/paced/first.bin" % port, out)
        first.wait_shown(MiB // 2)
        # A second start whose address the running program would refuse ends at once too.
        self.refused("beside a running program, a refused address", "http://127.0.0.1:%d/a%%0Ab.bin" % port,
                     self.folder("out-refused-beside"))
        second_address = "http://127.0.0.1:%d/paced/second.bin" % port
        second = Job(self.work, "handed-second", second_address, out)
        second.wait_shown(MiB)
        self.check("the second job handed its address to the first one's program", second.program() is None,
                   second)
        first.kill_program()
        killed_at = time.monotonic()
        first.finish()
        status, _ = second.finish(bound=ENDS_WITHIN)
        self.check("its job ends within seconds once that program is killed",
                   status == 1 and "took the download over ended" in second.text(), second,
                   "%.1f s after the kill" % (time.monotonic() - killed_at))
        self.nginx.settled(port)
        before, _ = self.nginx.sent(port, "/paced/second.bin")
        again, status, _ = run(self.work, "handed-again", second_address, out)
        fetched = self.nginx.sent(port, "/paced/second.bin")[0] - before
        path = os.path.join(out, "second.bin")
        self.check("run again, it resumes byte-exact",
                   status == 0 and again.path() == path and open(path, "rb").read() == second_file and
                   0 < fetched < len(second_file) - MiB // 2, again, "fetched %d bytes again" % fetched)


def main():
    work = tempfile.mkdtemp(prefix="orx-samedl-")
    os.chmod(work, 0o755)  # nginx's workers read the files as another user
    roots = [os.path.join(work, "www-a"), os.path.join(work, "www-b")]
    a = random_file(os.path.join(roots[0], "f.bin"), 3000000)
    b = random_file(os.path.join(roots[1], "f.bin"), 2000000)
    big = random_file(os.path.join(roots[0], "paced", "big.bin"), 6 * MiB)
    first_file = random_file(os.path.join(roots[0], "paced", "first.bin"), 24 * MiB)
    second_file = random_file(os.path.join(roots[0], "paced", "second.bin"), 8 * MiB)
    for top, folders, files in os.walk(work):
        for name in folders:
            os.chmod(os.path.join(top, name), 0o755)
    nginx = Nginx(work, roots)
    cases = Cases(work, nginx)
    earlier = set(data_folders("first"))
    try:
        cases.refused_addresses()
        cases.other_port(a, b)
        cases.sanitised_names(a)
        cases.redirect_killed(big)
        cases.handed_and_killed(first_file, second_file)
    except RuntimeError as error:
        cases.failures.append(str(error))
        print("stopped: %s" % error)
    finally:
        for job in Job.started:
            job.end()
        # The first handed job's parts stay resumable in the prefix: nothing runs them again.
        for folder in set(data_folders("first")) - earlier:
            shutil.rmtree(folder, ignore_errors=True)
        nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    if cases.failures:
        print("failed: " + "; ".join(cases.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
