#!/usr/bin/env bash
# The user's prefix and the tests' never meet: a main job runs in a prefix that stands for the
# user's (WINEPREFIX) while `bash scripts/test.sh -R <a main job test>` runs; the job goes on
# through that run, ends byte-exact, and the user's list holds only its own download, while the
# test's download is listed in the tests' prefix.  The run's tests get prefixes of their own here
# (ORX_TESTS_PREFIX, ORX_PROGRAMS_PREFIX), so that they never share a server with the suite this
# check runs in.  Usage: UserPrefixKeptTest.sh <repository> <build folder>
set -euo pipefail
ROOT=$1
export BUILD_DIR=$2
user=$BUILD_DIR/wineprefix-usercheck
tests=$BUILD_DIR/wineprefix-usercheck-tests
work=$(mktemp -d "${TMPDIR:-/tmp}/orx-userprefix.XXXXXX")
server_pid=
job=
cleanup() {
    [ -n "$job" ] && kill -- "-$job" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    # The servers of the two prefixes were started here, by the job and by the listings.
    WINEPREFIX=$user wineserver -k 2>/dev/null || true
    WINEPREFIX=$tests wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
bash "$ROOT/scripts/wine-prefix.sh" "$user" >/dev/null
bash "$ROOT/scripts/wine-prefix.sh" "$tests" >/dev/null
. "$ROOT/scripts/wine-env.sh"
for prefix in "$user" "$tests"; do
    WINEPREFIX=$prefix wine reg delete 'HKCU\Software\OrvexData' /f >/dev/null 2>&1 || true
done
listed() { WINEPREFIX=$1 wine reg query 'HKCU\Software\OrvexData' /s 2>/dev/null | tr -d '\r' | awk '$1 == "FileName" && $2 == "REG_SZ" { print $3 }'; }

# A server that keeps each connection at a trickle until told to go: the job is still running
# when the test run ends, however long that takes.
head -c 3000000 /dev/urandom >"$work/user.bin"
python3 - "$work/user.bin" "$work/go" >"$work/port" 2>"$work/server.err" <<'PY' &
import http.server, os, sys, time
data, go = open(sys.argv[1], "rb").read(), sys.argv[2]

class Held(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        start, end = 0, len(data) - 1
        asked = self.headers.get("Range", "")
        if asked.startswith("bytes="):
            first, _, last = asked[6:].partition("-")
            start, end = int(first), min(int(last) if last else end, end)
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        while start <= end:
            held = not os.path.exists(go)
            part = data[start:min(start + (2048 if held else 65536), end + 1)]
            self.wfile.write(part)
            start += len(part)
            if held:
                time.sleep(0.25)

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Held)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
port=$(cat "$work/port")

# The user's main job, in the user's prefix, until its first bytes have come.
WINEPREFIX=$user setsid bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/user.bin" "$work/out" \
    >"$work/job.out" 2>"$work/job.err" &
job=$!
bytes_came() { grep -Eq '(^|'$'\r'')[1-9][0-9]* / ' "$work/job.out" 2>/dev/null; }
for _ in $(seq 600); do
    bytes_came && break
    kill -0 "$job" 2>/dev/null || { cat "$work/job.err"; echo "the job ended before any byte came"; exit 1; }
    sleep 0.2
done
bytes_came || { echo "no byte came to the job"; exit 1; }

# The test run, from the same shell: the user's prefix is what WINEPREFIX names.
WINEPREFIX=$user ORX_TESTS_PREFIX=$tests ORX_PROGRAMS_PREFIX=$tests ORX_TEST_LANES=1 \
    bash "$ROOT/scripts/test.sh" -R '^scripts/MainJobPrefixTest$' >"$work/test.out" 2>&1 ||
    { cat "$work/test.out"; echo "the test run failed"; exit 1; }
kill -0 "$job" 2>/dev/null || { cat "$work/job.err"; tr "\r" "\n" <"$work/job.out" | tail -n 3; echo "the user's job ended during the test run"; exit 1; }

touch "$work/go"
status=0
wait "$job" || status=$?
job=
[ $status -eq 0 ] || { cat "$work/job.err"; echo "the user's job failed with status $status"; exit 1; }
[ "$(tr '\r' '\n' <"$work/job.out" | tail -n 1)" = "$work/out/user.bin" ] ||
    { cat "$work/job.out"; echo "the job did not end with its file's path"; exit 1; }
cmp "$work/user.bin" "$work/out/user.bin"
[ "$(listed "$user")" = "user.bin" ] || { listed "$user"; echo "the user's list holds more than its own download"; exit 1; }
grep -q '^probe-' <<<"$(listed "$tests")" || { echo "the test's download is not in the tests' prefix"; exit 1; }
echo "the user's job went on through the test run and ended byte-exact; its list holds only user.bin"
