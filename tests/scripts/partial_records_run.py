#!/usr/bin/env python3
"""The README's main job beside stored downloads whose records hold only some of their values.

Ten records with Host, Path, FileName, Description, FileSize and Downloaded only (as the start
benchmark writes them) lie just past the program's id counter, as records copied from elsewhere or a
counter lost with the settings would.  scripts/run.sh then downloads an address that nginx serves on
127.0.0.1: it ends with status 0 and the file's path, the file is byte-exact, and the ten records are
still theirs (nothing of the new download written into one of them).
Usage: partial_records_run.py <repository> <build folder>"""
import os
import socket
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
RUN_BOUND = 180  # seconds: a job still running then waits on something without end
# The tests' own prefix: the records written here never join the user's list.
PREFIX = os.environ.get("ORX_TESTS_PREFIX") or os.path.join(BUILD, "wineprefix-tests")
RECORDS = 10


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wine(command, capture=False):
    """A command in the tests' Wine prefix, where the job below runs the program."""
    script = '. "%s/scripts/wine-env.sh"; %s' % (ROOT, command)
    return subprocess.run(["bash", "-c", script], env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=PREFIX),
                          capture_output=capture,
                          text=True, timeout=120)


def counter():
    out = wine('wine reg query "HKCU\\\\Software\\\\OrvexData\\\\maxID" /v maxID 2>/dev/null', capture=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0] == "maxID":
            return int(fields[2], 16)
    return 0


def value(record, name):
    out = wine('wine reg query "HKCU\\\\Software\\\\OrvexData\\\\%d" /v %s 2>/dev/null' % (record, name),
               capture=True).stdout
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[0] == name:
            return fields[2].strip()
    return None


def import_reg(work, lines):
    path = os.path.join(work, "records.reg")
    with open(path, "w", newline="\r\n") as f:
        f.write("REGEDIT4\n\n" + "\n".join(lines) + "\n")
    wine('wine regedit /S "$(winepath -w "%s")"' % path)


def hex64(number):
    return ",".join("%02x" % ((number >> (8 * i)) & 255) for i in range(8))


def main():
    work = tempfile.mkdtemp(prefix="orx-partial.")
    os.chmod(work, 0o755)
    www = os.path.join(work, "www")
    os.makedirs(os.path.join(work, "logs"))
    os.makedirs(os.path.join(work, "tmp"))
    os.makedirs(www)
    os.chmod(www, 0o755)
    data = os.urandom(65536)
    with open(os.path.join(www, "beside.bin"), "wb") as f:
        f.write(data)
    os.chmod(os.path.join(www, "beside.bin"), 0o644)
    port = free_port()
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write("daemon off;\npid %(w)s/nginx.pid;\nerror_log %(w)s/logs/error.log;\nevents { worker_connections 16; }\n"
                "http {\n    access_log off;\n    client_body_temp_path %(w)s/tmp;\n    proxy_temp_path %(w)s/tmp;\n"
                "    fastcgi_temp_path %(w)s/tmp;\n    uwsgi_temp_path %(w)s/tmp;\n    scgi_temp_path %(w)s/tmp;\n"
                "    types { } default_type application/octet-stream;\n"
                "    server { listen 127.0.0.1:%(p)d; root %(r)s; }\n}\n" % {"w": work, "p": port, "r": www})
    nginx = subprocess.Popen(["/usr/sbin/nginx", "-c", os.path.join(work, "nginx.conf"), "-p", work],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = counter() + 1
    ids = list(range(first, first + RECORDS))
    try:
        deadline = time.monotonic() + 15
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), 1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("nginx did not start")
                time.sleep(0.05)
        lines = []
        for n, record in enumerate(ids, 1):
            size = 1048576 * n
            lines += ["[HKEY_CURRENT_USER\\Software\\OrvexData\\%d]" % record, '"Host"="files.example"',
                      '"Path"="/pub/"', '"FileName"="file%05d.zip"' % record, '"Description"="A stored download"',
                      '"FileSize"=hex:' + hex64(size), '"Downloaded"=hex:' + hex64(size // 3), ""]
        import_reg(work, lines)
        if value(ids[-1], "Host") != "files.example":
            raise RuntimeError("the records were not stored")

        folder = os.path.join(work, "out")
        out_path = os.path.join(work, "run.out")
        with open(out_path, "wb") as out, open(os.path.join(work, "run.err"), "wb") as err:
            job = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh"),
                                    "http://127.0.0.1:%d/beside.bin" % port, folder], stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err, env=dict(os.environ, BUILD_DIR=BUILD, WINEPREFIX=PREFIX),
                                   start_new_session=True)
            status = job.wait(timeout=RUN_BOUND)
        text = open(out_path, "rb").read().decode("utf-8", "replace")
        last = [line for line in text.replace("\r", "\n").split("\n") if line.strip()]
        errors = open(os.path.join(work, "run.err"), "rb").read().decode("utf-8", "replace")
        target = os.path.join(folder, "beside.bin")
        if status != 0 or not last or last[-1] != target:
            raise RuntimeError("the job ended with status %s:\n%s\n%s" % (status, text, errors[-3000:]))
        if open(target, "rb").read() != data:
            raise RuntimeError("the file is not byte-exact")
        for record in ids:
            if value(record, "Host") != "files.example" or value(record, "FileName") != "file%05d.zip" % record:
                raise RuntimeError("record %d is no longer the stored download's" % record)
        print("the job beside %d records that lack values: status 0, %s byte-exact, the records kept"
              % (RECORDS, target))
    finally:
        nginx.terminate()
        nginx.wait(timeout=30)
        import_reg(work, ["[-HKEY_CURRENT_USER\\Software\\OrvexData\\%d]" % record for record in ids])
        subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
