#!/usr/bin/python3
"""The download benchmark: the engine (bench/HttpBench.cpp under Wine), aria2 and axel side by
side, and the README's main job (scripts/run.sh), against the same servers on 127.0.0.1.

Usage: compare.py <build dir> <scratch folder> [runs] [case...]
Each case runs every client back to back, `runs` times over (default 3), and prints per client the
median with the spread (lowest to highest): seconds, time as a ratio to the limit (size over the
summed rates of the 8 connections) for the paced cases, CPU seconds per GiB (the Wine server's
time included for the engine) and the peak memory (for the engine and the program: less what the
process held before its first download).  The machine's load before and after each case is shown.

Cases: uniform, mixed (64 MiB, paced per connection), unpaced (1 GiB from nginx), join (64 MiB in
8 parts, beside a bare copy and flush of the same bytes in the same run: the goal is 1.3 x its
time), job-1k-cold and job-1k (1 KiB through the main job, from nginx, with Wine's server stopped
before each run or left running), job-uniform and job-mixed (256 MiB through the main job, paced;
the job cases start from an empty download list), job-list (1 KiB through the main job with one
stored download and with 10,000, stored as bench/AppStartBench.cpp stores them: the goal is 1.5 x
the time with one), crawl-2k and crawl-20k (the grabber's crawl of a generated site of 2,000 or
20,000 pages from nginx, bench/CrawlBench.cpp, beside wget --recursive: pages fetched and parsed per
second, the goal at least wget's, and the peak memory above Wine's floor, the goal 64 MiB or less at
20,000).  The engine and the program run in a Wine prefix of the benchmark's own,
without an X display (the program on Wine's null display driver)."""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from loopback_peers import ThrottlePeer  # noqa: E402

KiB, MiB = 1024, 1024 * 1024
UNIFORM = [MiB]
MIXED = [128 * KiB, 2 * MiB, 256 * KiB, MiB, 512 * KiB, 2 * MiB, 768 * KiB, 1536 * KiB]
DEADLINE = 900.0
# An engine run of any case takes well under a minute (1 GiB unpaced, 64 MiB paced at 8 MiB/s).
ENGINE_BOUND = 300
LONG_LIST = 10000


def summed(rates):
    return sum(rates[i % len(rates)] for i in range(8)) if rates and rates[0] else 0


def load():
    return os.getloadavg()[0]


def write_source(path, size):
    if not os.path.exists(path) or os.path.getsize(path) != size:
        with open(path, "wb") as out, open("/dev/urandom", "rb") as random:
            left = size
            while left:
                block = random.read(min(left, 4 * MiB))
                out.write(block)
                left -= len(block)
    os.chmod(path, 0o644)


def same_file(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


class Nginx:
    """Debian's nginx, one process, serving the folder with sendfile, as the tests' peer does."""

    def __init__(self, folder, root, types=""):
        self.folder = folder
        os.makedirs(os.path.join(folder, "tmp"), exist_ok=True)
        with socket_free() as port:
            self.port = port
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""daemon off;
master_process off;
pid %(d)s/nginx.pid;
error_log %(d)s/error.log;
events { worker_connections 256; }
http {
    default_type application/octet-stream;
    types { %(t)s}
    access_log off;
    sendfile on;
    client_body_temp_path %(d)s/tmp;
    proxy_temp_path %(d)s/tmp;
    fastcgi_temp_path %(d)s/tmp;
    uwsgi_temp_path %(d)s/tmp;
    scgi_temp_path %(d)s/tmp;
    server {
        listen 127.0.0.1:%(p)d;
        root %(r)s;
    }
}
""" % {"d": folder, "p": self.port, "r": root, "t": types})
        self.proc = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-p", folder],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            try:
                import socket
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class socket_free:
    def __enter__(self):
        import socket
        self.s = socket.socket()
        self.s.bind(("127.0.0.1", 0))
        return self.s.getsockname()[1]

    def __exit__(self, *args):
        self.s.close()


def measured_run(env, args, bound, what, least):
    """A bench program under Wine printing seconds, CPU seconds of its own and of the Wine server, its
    peak working set and its working set before the work, then figures of its own: those fields and
    the first five as a result (the peak less the working set before), or (None, None)."""
    try:
        out = subprocess.run(["wine"] + args, env=env, capture_output=True, text=True, timeout=bound)
    except subprocess.TimeoutExpired:
        print("  (%s did not end within %d s)" % (what, bound))
        return None, None
    fields = out.stdout.split()
    if len(fields) < least:
        return None, None
    seconds, cpu, server, peak, base = (float(x) for x in fields[:5])
    return fields, {"seconds": seconds, "cpu": cpu + max(server, 0), "peak": peak - base}


def timed(args, usage, env=None, cwd=None):
    """Runs a Linux client under GNU time: (seconds, exit code, cpu seconds, peak MiB)."""
    began = time.monotonic()
    try:
        code = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", usage] + args, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=DEADLINE, env=env, cwd=cwd).returncode
    except subprocess.TimeoutExpired:
        code = -1
    seconds = time.monotonic() - began
    try:
        with open(usage) as f:
            user, system, peak_kib = f.read().split()[-3:]
        return seconds, code, float(user) + float(system), int(peak_kib) / 1024.0
    except (OSError, ValueError):
        return seconds, code, float("nan"), float("nan")


class Bench:
    def __init__(self, build, scratch):
        self.build = os.path.abspath(build)
        self.scratch = scratch
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = os.path.join(self.build, "wineprefix-bench")
        self.env.setdefault("WINEARCH", "win32")
        self.env["WINEDEBUG"] = "-all"
        self.env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d")
        self.env.pop("DISPLAY", None)
        self.bench_exe = os.path.join(self.build, "bench", "orx_httpbench.exe")
        self.www = os.path.join(scratch, "www")
        os.makedirs(self.www, exist_ok=True)
        os.chmod(scratch, 0o755)
        os.chmod(self.www, 0o755)
        self.job_base = None

    def wine_path(self, path):
        return "Z:" + path.replace("/", "\\")

    # One run of a client on a case: a dict with seconds, cpu, peak, ok (and ratio when paced).
    def engine(self, port, name, size):
        source = os.path.join(self.www, name)
        # A Wine process now and then never gets past its start (its first read of the server's pipe,
        # 0 s of CPU): that run counts as failed and the case goes on.
        fields, r = measured_run(self.env, [self.bench_exe, "download", str(port), "/" + name, self.wine_path(source)],
                                 ENGINE_BOUND, "an engine run", 7)
        if not r:
            return {"ok": False}
        r.update({"ok": fields[5] == "ok", "join": float(fields[6])})
        return r

    def linux(self, client, port, name, size):
        source = os.path.join(self.www, name)
        folder = os.path.join(self.scratch, "got")
        os.makedirs(folder, exist_ok=True)
        got = os.path.join(folder, name)
        for leftover in (got, got + ".aria2", got + ".st"):
            if os.path.exists(leftover):
                os.remove(leftover)
        url = "http://127.0.0.1:%d/%s" % (port, name)
        if client == "aria2":
            args = ["aria2c", "-x8", "-s8", "-k1M", "-q", "--allow-overwrite=true", "--auto-file-renaming=false",
                    "-d", folder, "-o", name, url]
        else:
            args = ["axel", "-n8", "-q", "-o", got, url]
        seconds, code, cpu, peak = timed(args, os.path.join(self.scratch, "usage.txt"))
        ok = code == 0 and same_file(source, got)
        if os.path.exists(got):
            os.remove(got)
        return {"seconds": seconds, "cpu": cpu, "peak": peak, "ok": ok}

    def job(self, port, name, size):
        """The README's main job: seconds from the command to the printed path, and to its end."""
        folder = tempfile.mkdtemp(prefix="job.", dir=self.scratch)
        url = "http://127.0.0.1:%d/%s" % (port, name)
        began = time.monotonic()
        proc = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh"), url, folder], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        peak, printed, output = 0, None, b""
        os.set_blocking(proc.stdout.fileno(), False)
        while proc.poll() is None:
            try:
                chunk = proc.stdout.read() or b""
            except BlockingIOError:
                chunk = b""
            output += chunk
            if printed is None and output.rstrip().endswith(name.encode()):
                printed = time.monotonic() - began
            peak = max(peak, program_peak(proc.pid))
            if time.monotonic() - began > DEADLINE:
                os.killpg(proc.pid, signal.SIGTERM)
            time.sleep(0.02)
        output += proc.stdout.read() or b""
        ended = time.monotonic() - began
        lines = output.decode("utf-8", "replace").replace("\r", "\n").split()
        path = os.path.join(folder, name)
        ok = proc.returncode == 0 and lines and lines[-1] == path and same_file(os.path.join(self.www, name), path)
        if printed is None:
            printed = ended
        subprocess.run(["rm", "-rf", folder])
        return {"seconds": printed, "ended": ended, "peak": peak, "ok": ok}


def program_peak(session):
    """Peak resident MiB of OrxApp.exe in the job's session (0 when not found)."""
    best = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                stat = f.read()
            if int(stat.rsplit(")", 1)[1].split()[3]) != session:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"OrxApp.exe" not in f.read():
                    continue
            with open("/proc/%s/status" % pid) as f:
                m = re.search(r"VmHWM:\s+(\d+) kB", f.read())
            if m:
                best = max(best, int(m.group(1)) / 1024.0)
        except (OSError, IndexError, ValueError):
            continue
    return best


def spread(values, digits=2):
    values = [v for v in values if v == v]
    if not values:
        return "-"
    fmt = "%%.%df" % digits
    if len(values) == 1:
        return fmt % values[0]
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values), min(values), max(values))


def report(case, results, size, rates, extra=""):
    limit = summed(rates)
    print("%s%s" % (case, extra))
    print("  %-8s %-22s %-22s %-24s %-18s %s" % ("client", "seconds", "ratio to limit", "cpu s/GiB", "peak MiB",
                                                 "byte-exact"))
    medians = {}
    for client, runs in results.items():
        good = [r for r in runs if r.get("ok")]
        seconds = [r["seconds"] for r in good]
        ratio = spread([s / (size / limit) for s in seconds], 3) if limit and seconds else "-"
        cpu = spread([r["cpu"] / (size / (1024.0 * MiB)) for r in good if "cpu" in r])
        peak = spread([r["peak"] for r in good], 1)
        print("  %-8s %-22s %-22s %-24s %-18s %d of %d" % (client, spread(seconds), ratio, cpu, peak, len(good),
                                                          len(runs)))
        if seconds:
            medians[client] = (statistics.median(seconds),
                               statistics.median([r["cpu"] for r in good]) if "cpu" in good[0] else None)
        for key, label in (("join", "join s/64 MiB"), ("ended", "to its end, s")):
            values = [r[key] for r in good if key in r]
            if values:
                scale = size / (64.0 * MiB) if key == "join" else 1
                print("  %-8s %s: %s" % ("", label, spread([v / scale for v in values], 3)))
    if "orvex" in medians and "aria2" in medians:
        o, a = medians["orvex"], medians["aria2"]
        line = "  orvex / aria2: time %.2f" % (o[0] / a[0])
        if o[1] is not None and a[1]:
            line += ", cpu %.2f" % (o[1] / a[1])
        print(line)
    sys.stdout.flush()


def store_downloads(bench, count):
    """The program's key afresh with `count` stored downloads (records with some of their values)."""
    exe = os.path.join(bench.build, "bench", "AppStartBench.exe")
    subprocess.run(["wine", exe, "-", str(count), "store"], env=bench.env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=DEADLINE, check=True)


def clear_downloads(bench):
    subprocess.run(["wine", "reg", "delete", "HKCU\\Software\\OrvexData", "/f"], env=bench.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def job_list(bench, port, name, runs, before):
    """The main job with one stored download and with LONG_LIST of them, each configuration stored
    once and run `runs` times (the first run of each completes the stored records' values)."""
    medians = {}
    print("main job, 1 KiB from nginx, beside stored downloads  (load %.1f -> ..)" % before)
    print("  %-22s %-22s %-22s %-18s %s" % ("stored downloads", "seconds to the path", "seconds to its end",
                                            "peak MiB", "byte-exact"))
    for count in (1, LONG_LIST):
        store_downloads(bench, count)
        runs_of = [bench.job(port, name, KiB) for _ in range(runs)]
        good = [r for r in runs_of if r.get("ok")]
        print("  %-22d %-22s %-22s %-18s %d of %d" % (count, spread([r["seconds"] for r in good]),
                                                     spread([r["ended"] for r in good]),
                                                     spread([r["peak"] for r in good], 1), len(good), len(runs_of)))
        if good:
            medians[count] = (statistics.median([r["seconds"] for r in good]),
                              statistics.median([r["ended"] for r in good]),
                              statistics.median([r["peak"] for r in good]))
    clear_downloads(bench)
    if 1 in medians and LONG_LIST in medians:
        one, full = medians[1], medians[LONG_LIST]
        print("  %d / 1: to the path %.2f, to its end %.2f (goal: 1.50 or less); peak %.1f MiB above (goal: 64 or"
              " less)  (load %.1f)" % (LONG_LIST, full[0] / one[0], full[1] / one[1], full[2] - one[2], load()))
    sys.stdout.flush()


CRAWL_SIZES = {"crawl-2k": 2000, "crawl-20k": 20000}
CRAWL_FANOUT = 8
CRAWL_TEXT = ("<p>A generated page of the crawl benchmark, with a paragraph of plain text about as long as"
              " the text of a short page of a real site, so that the parser has words between its links.</p>\n") * 6


def crawl_path(page):
    return "index.html" if page == 0 else "d%d/p%d.html" % (page // 1000, page)


def write_site(root, pages):
    """A site of `pages` pages: a tree of CRAWL_FANOUT children a page (so about five levels at 20,000),
    each page also linking to the start page, its parent and the next page (links found again)."""
    marker = os.path.join(root, ".pages")
    if os.path.exists(marker) and open(marker).read() == str(pages):
        return
    subprocess.run(["rm", "-rf", root])
    os.makedirs(root)
    for page in range(pages):
        links = [crawl_path(c) for c in range(CRAWL_FANOUT * page + 1, min(CRAWL_FANOUT * page + CRAWL_FANOUT + 1, pages))]
        links += [crawl_path(0), crawl_path((page - 1) // CRAWL_FANOUT if page else 0), crawl_path((page + 1) % pages)]
        path = os.path.join(root, crawl_path(page))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("<html><head><title>Page %d</title></head><body>\n<h1>Page %d</h1>\n%s" % (page, page, CRAWL_TEXT))
            f.write("".join('<a href="/%s">page %s</a>\n' % (link, link) for link in links))
            f.write("</body></html>\n")
    with open(marker, "w") as f:
        f.write(str(pages))
    subprocess.run(["chmod", "-R", "a+rX", root])


def crawl_engine(bench, port, pages):
    exe = os.path.join(bench.build, "bench", "orx_crawlbench.exe")
    fields, r = measured_run(bench.env, [exe, "http://127.0.0.1:%d/index.html" % port, str(pages)], DEADLINE,
                             "a crawl", 8)
    if not r:
        return {"ok": False}
    r.update({"pages": int(fields[5]), "ok": fields[7] == "ok"})
    return r


def crawl_wget(bench, port, pages):
    folder = os.path.join(bench.scratch, "wget")
    subprocess.run(["rm", "-rf", folder])
    args = ["wget", "--recursive", "--level=inf", "-e", "robots=off", "--no-verbose", "-P", folder,
            "http://127.0.0.1:%d/index.html" % port]
    seconds, code, cpu, peak = timed(args, os.path.join(bench.scratch, "usage.txt"))
    got = sum(len([n for n in names if n.endswith(".html")]) for _, _, names in os.walk(folder))
    subprocess.run(["rm", "-rf", folder])
    return {"seconds": seconds, "cpu": cpu, "peak": peak, "pages": got, "ok": code == 0 and got == pages}


def crawl_case(bench, case, runs, before):
    """The grabber's crawl of the whole site (bench/CrawlBench.cpp) beside wget --recursive, back to back
    against the same nginx: pages fetched and parsed per second, CPU, and the peak memory (the
    engine's above the working set of its process at its start, Wine's floor; wget's whole)."""
    pages = CRAWL_SIZES[case]
    root = os.path.join(bench.scratch, "site%d" % pages)
    write_site(root, pages)
    nginx = Nginx(os.path.join(bench.scratch, "nginx-" + case), root, "text/html html; ")
    results = {}
    try:
        for _ in range(runs):
            results.setdefault("orvex", []).append(crawl_engine(bench, nginx.port, pages))
            results.setdefault("wget", []).append(crawl_wget(bench, nginx.port, pages))
    finally:
        nginx.stop()
    print("crawl of a site of %d pages from nginx  (load %.1f -> %.1f)" % (pages, before, load()))
    print("  %-8s %-22s %-22s %-22s %-18s %s" % ("client", "seconds", "pages/s", "cpu ms/page", "peak MiB",
                                                 "every page"))
    rates = {}
    for client, runs_of in results.items():
        good = [r for r in runs_of if r.get("ok")]
        rate = [pages / r["seconds"] for r in good]
        print("  %-8s %-22s %-22s %-22s %-18s %d of %d" % (
            client, spread([r["seconds"] for r in good]), spread(rate, 0),
            spread([r["cpu"] * 1000.0 / pages for r in good], 3), spread([r["peak"] for r in good], 1),
            len(good), len(runs_of)))
        if rate:
            rates[client] = statistics.median(rate)
        for r in runs_of:
            if not r.get("ok") and "seconds" in r:
                # A crawl the bench program's bound ended: the pages it took, at what rate.
                print("  %-8s (a run short of the site: %d pages of %d in %.1f s, %.1f pages/s, cpu %.3f ms/page,"
                      " peak %.1f MiB)" % ("", r["pages"], pages, r["seconds"], r["pages"] / max(r["seconds"], 0.001),
                                           r["cpu"] * 1000.0 / max(r["pages"], 1), r["peak"]))
            elif not r.get("ok"):
                print("  %-8s (a run that failed)" % "")
    if "orvex" in rates and "wget" in rates:
        print("  orvex / wget: pages/s %.2f (goal: 1.00 or more); peak above Wine's floor at 20,000: goal 64 MiB"
              " or less" % (rates["orvex"] / rates["wget"]))
    sys.stdout.flush()


def start_session(env):
    """Wine's server kept running, and its own processes (services, devices) started by a process of
    no output: they keep the standard handles of the process that started the session, and a run
    whose output is read to its end would wait for them."""
    subprocess.run(["wineserver", "-p"], env=env)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=DEADLINE)


def main():
    build, scratch = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    wanted = sys.argv[4:] or ["uniform", "mixed", "unpaced", "join", "job-1k-cold", "job-1k", "job-uniform",
                              "job-mixed", "job-list", "crawl-2k", "crawl-20k"]
    bench = Bench(build, scratch)
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "wine-prefix.sh")], env=bench.env, check=True)
    start_session(bench.env)
    if any(case.startswith("job") for case in wanted):
        # The main job starts from an empty list: its start grows with the stored downloads, and the
        # prefix keeps those of earlier runs (and of the start benchmark).
        subprocess.run(["wine", "reg", "delete", "HKCU\\Software\\OrvexData", "/f"], env=bench.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sizes = {"uniform": 64 * MiB, "mixed": 64 * MiB, "unpaced": 1024 * MiB, "job-1k": KiB, "job-1k-cold": KiB,
             "job-list": KiB,
             "job-uniform": 256 * MiB, "job-mixed": 256 * MiB}
    names = {}
    for case, size in sizes.items():
        if case in wanted:
            names[case] = "src%d.bin" % size
            write_source(os.path.join(bench.www, names[case]), size)
    nginx = (Nginx(os.path.join(scratch, "nginx"), bench.www)
             if {"unpaced", "job-1k", "job-1k-cold", "job-list"} & set(wanted) else None)
    try:
        for case in wanted:
            before = load()
            results = {}
            if case == "join":
                results["orvex"] = []
                bare, ratios = [], []
                for _ in range(runs):
                    out = subprocess.run(["wine", bench.bench_exe, "join", "64", "8"], env=bench.env,
                                         capture_output=True, text=True, timeout=DEADLINE).stdout.split()
                    ok = len(out) >= 6 and out[5] == "ok"
                    results["orvex"].append({"seconds": float(out[0]), "cpu": float(out[1]) + max(float(out[2]), 0),
                                             "peak": float(out[3]) - float(out[4]), "ok": ok} if ok else {"ok": False})
                    if ok and len(out) >= 8:
                        bare.append(float(out[7]))
                        ratios.append(float(out[0]) / max(float(out[7]), 0.001))
                report("join of 64 MiB in 8 parts", results, 64 * MiB, [], "  (load %.1f -> %.1f)" % (before, load()))
                if bare:
                    print("  bare copy and flush of the same 56 MiB, s: %s" % spread(bare, 3))
                    print("  join / bare copy: %s (goal: 1.30 or less)" % spread(ratios, 2))
                continue
            if case == "job-list":
                job_list(bench, nginx.port, names[case], runs, before)
                continue
            if case in CRAWL_SIZES:
                crawl_case(bench, case, runs, before)
                continue
            size, name = sizes[case], names[case]
            rates = {"uniform": UNIFORM, "mixed": MIXED, "job-uniform": UNIFORM, "job-mixed": MIXED}.get(case, [0])
            clients = ["orvex", "aria2"] if case.startswith("job") else ["orvex", "aria2", "axel"]
            for _ in range(runs):
                for client in clients:
                    peer = None
                    if rates[0]:
                        peer = ThrottlePeer(os.path.join(bench.www, name), ",".join(str(r) for r in rates))
                        port = int(peer.start().split()[1])
                    else:
                        port = nginx.port
                    if client == "orvex" and case == "job-1k-cold":
                        # Wine's server and its own processes start with the command.
                        subprocess.run(["wineserver", "-k"], env=bench.env, stderr=subprocess.DEVNULL)
                        subprocess.run(["wineserver", "-w"], env=bench.env, stderr=subprocess.DEVNULL)
                    if client == "orvex":
                        r = bench.job(port, name, size) if case.startswith("job") else bench.engine(port, name, size)
                        if case == "job-1k-cold":
                            start_session(bench.env)
                    else:
                        r = bench.linux(client, port, name, size)
                    if peer:
                        peer.stop()
                    results.setdefault(client, []).append(r)
            if case in ("job-1k", "job-1k-cold"):
                bench.job_base = statistics.median([r["peak"] for r in results["orvex"] if r.get("ok")] or [0])
            elif case.startswith("job") and bench.job_base:
                for r in results["orvex"]:
                    r["peak"] = r.get("peak", 0) - bench.job_base
            label = {"uniform": "uniform 8 x 1 MiB/s, 64 MiB", "mixed": "mixed 128 KiB/s - 2 MiB/s, 64 MiB",
                     "unpaced": "unpaced 1 GiB from nginx", "job-1k": "main job, 1 KiB from nginx",
                     "job-1k-cold": "main job, 1 KiB from nginx, Wine's server not running",
                     "job-uniform": "main job, uniform 8 x 1 MiB/s, 256 MiB",
                     "job-mixed": "main job, mixed 128 KiB/s - 2 MiB/s, 256 MiB"}[case]
            report(label, results, size, rates if rates[0] else [], "  (load %.1f -> %.1f)" % (before, load()))
    finally:
        if nginx:
            nginx.stop()
        subprocess.run(["wineserver", "-k"], env=bench.env, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
