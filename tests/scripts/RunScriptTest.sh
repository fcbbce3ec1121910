#!/usr/bin/env bash
# The README's main job end to end: scripts/run.sh downloads an address that nginx serves on
# 127.0.0.1 into a folder, prints the file's path, and the file is byte-exact; an address that
# does not exist ends with the error and a non-zero status; a relative folder is the caller's; an ftp address that vsftpd serves
# comes byte-exact too, and so does an mms address that our MMS test server serves (an ASF file
# that ffmpeg makes, checked with ffprobe), and an rtmp address that nginx's RTMP module serves (an
# FLV file that ffmpeg makes and flvmeta indexes, checked with flvmeta and ffprobe).  Interrupted (Ctrl-C) or with its program killed (kill -9) in the middle
# of a slow download, run.sh ends non-zero without a traceback and leaves no program behind; run
# again with the same address and folder it goes on with the same download to one byte-exact file
# under its own name, and run once more it ends at once with the file's path; so does an rtmp
# address killed in the middle (its file checked with flvmeta and ffprobe).
set -euo pipefail
ROOT=$1
export BUILD_DIR=$2
# The tests' prefix: the user's list in the build's own prefix gets none of these downloads.
export WINEPREFIX=${ORX_TESTS_PREFIX:-$BUILD_DIR/wineprefix-tests}
work=$(mktemp -d "${TMPDIR:-/tmp}/orx-runscript.XXXXXX")
nginx_pid=
vsftpd_pid=
mms_pid=
rtmp_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    [ -n "$rtmp_pid" ] && kill "$rtmp_pid" 2>/dev/null || true
    [ -n "$mms_pid" ] && kill "$mms_pid" 2>/dev/null || true
    [ -n "$vsftpd_pid" ] && kill "$vsftpd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # nginx's workers read the files as another user
mkdir -p "$work/www/slow" "$work/logs" "$work/tmp" "$work/out" "$work/out2"
head -c 3000000 /dev/urandom >"$work/www/sample.bin"
head -c 12000000 /dev/urandom >"$work/www/slow/big.bin"
head -c 12000000 /dev/urandom >"$work/www/slow/big2.bin"
chmod 644 "$work/www/sample.bin" "$work/www/slow/big.bin" "$work/www/slow/big2.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
    log_format sent '\$request_uri \$body_bytes_sent';
    access_log $work/logs/access.log sent;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        types { } default_type application/octet-stream;
        location /slow/ { limit_rate 300k; }
    }
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 100); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then break; fi
    sleep 0.1
done

out=$(bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/sample.bin" "$work/out" 2>"$work/run.err") || { cat "$work/run.err"; echo "run.sh failed"; exit 1; }
echo "$out"
[ "$(echo "$out" | tail -n 1)" = "$work/out/sample.bin" ] || { echo "run.sh did not end with the file's path"; exit 1; }
cmp "$work/www/sample.bin" "$work/out/sample.bin"

status=0
bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/missing.bin" "$work/out" >"$work/missing.txt" 2>&1 || status=$?
cat "$work/missing.txt" | tail -n 3
[ $status -ne 0 ] || { echo "a missing file was reported as downloaded"; exit 1; }
[ ! -e "$work/out/missing.bin" ] || { echo "a missing file left a file behind"; exit 1; }
echo "run.sh: downloaded byte-exact, and a missing address failed with status $status"

# A relative folder is the caller's, not the project's.
mkdir -p "$work/caller"
out=$(cd "$work/caller" && bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/sample.bin" relative 2>"$work/run-rel.err") ||
    { cat "$work/run-rel.err"; echo "run.sh failed with a relative folder"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/caller/relative/sample.bin" ] ||
    { echo "$out"; echo "a relative folder was not taken from the caller's directory"; exit 1; }
cmp "$work/www/sample.bin" "$work/caller/relative/sample.bin"
[ ! -e "$ROOT/relative" ] || { echo "run.sh wrote into the project"; exit 1; }

# The same job on an ftp address: Debian's vsftpd, anonymous and read-only, on a port of its own.
mkdir -p "$work/ftproot" "$work/empty"
head -c 2500000 /dev/urandom >"$work/ftproot/sample-ftp.bin"
chmod 755 "$work/ftproot" "$work/empty"
chmod 644 "$work/ftproot/sample-ftp.bin"
ftpport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$ftpport
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/ftproot
local_enable=NO
write_enable=NO
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
ftp_username=ftp
connect_from_port_20=NO
CONF
/usr/sbin/vsftpd "$work/vsftpd.conf" &
vsftpd_pid=$!
for _ in $(seq 100); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $ftpport), 1)" 2>/dev/null; then break; fi
    sleep 0.1
done
out=$(bash "$ROOT/scripts/run.sh" "ftp://127.0.0.1:$ftpport/sample-ftp.bin" "$work/out" 2>"$work/run-ftp.err") ||
    { cat "$work/run-ftp.err"; echo "run.sh failed on the ftp address"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out/sample-ftp.bin" ] || { echo "run.sh did not end with the ftp file's path"; exit 1; }
cmp "$work/ftproot/sample-ftp.bin" "$work/out/sample-ftp.bin"
echo "run.sh: the ftp address downloaded byte-exact"

# The same job on an mms address: our MMS server serves an ASF file that ffmpeg makes.
mkdir -p "$work/mms"
ffmpeg -v error -y -f lavfi -i testsrc=duration=3:size=160x120:rate=10 -f lavfi -i sine=duration=3 \
    -c:v wmv2 -c:a wmav2 -packet_size 3200 -f asf "$work/mms/clip.asf"
python3 "$ROOT/tests/support/mms_peer.py" "$work/mms" "$work/mms/clip.asf" >"$work/mms/port" &
mms_pid=$!
for _ in $(seq 100); do
    [ -s "$work/mms/port" ] && break
    sleep 0.1
done
mmsport=$(cat "$work/mms/port")
out=$(bash "$ROOT/scripts/run.sh" "mms://127.0.0.1:$mmsport/clip.asf" "$work/out" 2>"$work/run-mms.err") ||
    { cat "$work/run-mms.err"; echo "run.sh failed on the mms address"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out/clip.asf" ] || { echo "run.sh did not end with the mms file's path"; exit 1; }
# The file is the server's header and packets and one index object for its video stream.
python3 - "$work/mms/clip.asf" "$work/out/clip.asf" <<'PY'
import struct, sys
src, got = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
header = struct.unpack("<Q", src[16:24])[0] + 50
count = struct.unpack("<Q", src[header - 10:header - 2])[0]
size = struct.unpack("<I", src[src.find(bytes.fromhex("a1dcab8c47a9cf118ee400c00c205365")) + 92:][:4])[0]
body = header + count * size
assert got[:body] == src[:body], "the header or the packets differ"
assert len(got) == body + 62 and got[body:body + 16] == bytes.fromhex("90080033b1e5cf1189f400a0c90349cb"), "no index object"
PY
[ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work/out/clip.asf" | tr '\n' ' ')" = "video audio " ] ||
    { echo "ffprobe does not find the streams of the mms file"; exit 1; }
echo "run.sh: the mms address downloaded and plays"

# The same job on an rtmp address: nginx's RTMP module plays an FLV file that ffmpeg makes and
# flvmeta indexes (its date made a string of the same length: the module reads no AMF dates).
mkdir -p "$work/rtmp/www" "$work/rtmp/tmp"
ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 5 \
    -c:v flv1 -g 25 -c:a libmp3lame -ar 22050 -f flv "$work/rtmp/raw.flv"
flvmeta -U "$work/rtmp/raw.flv" "$work/rtmp/www/clip.flv"
python3 - "$work/rtmp/www/clip.flv" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"\x00\x0cmetadatadate") + 14
assert at >= 14 and data[at] == 0x0B
data[at:at + 11] = b"\x02\x00\x0820260101"
open(sys.argv[1], "wb").write(data)
PY
chmod -R a+rX "$work/rtmp"
rtmpport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/rtmp/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
pid $work/rtmp/nginx.pid;
error_log $work/rtmp/error.log;
events { worker_connections 64; }
rtmp { server { listen 127.0.0.1:$rtmpport; application vod { play $work/rtmp/www; } } }
CONF
/usr/sbin/nginx -c "$work/rtmp/nginx.conf" -p "$work/rtmp" &
rtmp_pid=$!
for _ in $(seq 100); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $rtmpport), 1)" 2>/dev/null; then break; fi
    sleep 0.1
done
out=$(bash "$ROOT/scripts/run.sh" "rtmp://127.0.0.1:$rtmpport/vod/clip.flv" "$work/out" 2>"$work/run-rtmp.err") ||
    { cat "$work/run-rtmp.err"; echo "run.sh failed on the rtmp address"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out/clip.flv" ] || { echo "run.sh did not end with the rtmp file's path"; exit 1; }
flvmeta --check --quiet "$work/out/clip.flv" || { flvmeta --check "$work/out/clip.flv"; echo "flvmeta finds errors in the rtmp file"; exit 1; }
probe() { ffprobe -v error -count_packets -show_entries format=duration:stream=codec_type,nb_read_packets -of csv=p=0 "$1"; }
[ "$(probe "$work/out/clip.flv")" = "$(probe "$work/rtmp/www/clip.flv")" ] ||
    { echo "ffprobe finds another duration or other packets in the rtmp file"; exit 1; }
echo "run.sh: the rtmp address downloaded and plays"

# Bytes nginx has sent for a path so far.
sent() { awk -v p="$1" '$1 == p { n += $2 } END { print n + 0 }' "$work/logs/access.log"; }
# Starts the main job in a session of its own (its output in $1) and waits until a megabyte came:
# enough that a run fetching everything again cannot pass for a resumed one (the second run's
# connections fetch a little twice at their boundaries).
start_slow() {
    setsid bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/slow/$2" "$work/out2" >"$work/$1.out" 2>"$work/$1.err" &
    job=$!
    for _ in $(seq 600); do
        if tr '\r' '\n' <"$work/$1.out" 2>/dev/null | grep -Eq '^[1-9][0-9]{6,} / '; then return 0; fi
        kill -0 "$job" 2>/dev/null || { cat "$work/$1.err"; echo "run.sh ended before any byte came"; exit 1; }
        sleep 0.2
    done
    echo "no byte came"; exit 1
}
# Nothing of the session that ran run.sh is left.
none_left() {
    for _ in $(seq 100); do
        [ -z "$(ps -o pid= -s "$1" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    ps -o pid,args -s "$1"; echo "$2"; exit 1
}
# Waits until nginx holds no connection of the killed run: it has then logged what it sent to it.
quiet_port() {
    for _ in $(seq 150); do
        python3 - "$port" <<'PY' && return 0
import sys
port = int(sys.argv[1])
for name in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        lines = open(name).read().splitlines()[1:]
    except OSError:
        continue
    for line in lines:
        fields = line.split()
        # 01 established, 08 close-wait: a connection nginx has not finished yet
        if int(fields[1].split(":")[1], 16) == port and fields[3] in ("01", "08"):
            sys.exit(1)
sys.exit(0)
PY
        sleep 0.2
    done
    echo "nginx kept the killed run's connections"; exit 1
}
finish_slow() {
    local name=$1 before out
    quiet_port
    before=$(sent "/slow/$name")
    out=$(bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/slow/$name" "$work/out2" 2>"$work/again.err") ||
        { cat "$work/again.err"; echo "run.sh failed when run again"; exit 1; }
    [ "$(echo "$out" | tail -n 1)" = "$work/out2/$name" ] || { echo "$out"; echo "run again, run.sh did not end with the file's path"; exit 1; }
    cmp "$work/www/slow/$name" "$work/out2/$name"
    again=$(( $(sent "/slow/$name") - before ))
    # Resumed: what the first run had is not fetched again, and the first run was cut off.
    [ "$again" -lt 11500000 ] || { echo "run again, the whole $name was fetched again ($again bytes)"; exit 1; }
    [ "$again" -gt 0 ] || { echo "the first run of $name was not cut off"; exit 1; }
    echo "$name: resumed, $again bytes fetched the second time"
}

# Ctrl-C in the middle: the script ends the program and exits non-zero without a traceback.
start_slow interrupted big.bin
kill -INT -- "-$job"
status=0
wait "$job" || status=$?
[ $status -ne 0 ] || { echo "an interrupted run.sh exited 0"; exit 1; }
! grep -q Traceback "$work/interrupted.err" || { cat "$work/interrupted.err"; echo "a traceback"; exit 1; }
none_left "$job" "the interrupted run left processes behind"
[ ! -e "$work/out2/big.bin" ] || { echo "an interrupted download left a file under its name"; exit 1; }
finish_slow big.bin

# The program killed in the middle: run.sh reports it and the next run goes on.
start_slow killed big2.bin
# The program's own process (run_watch.py names the program among its arguments).
program=$(ps -o pid=,args= -s "$job" | awk '$2 ~ /OrxApp\.exe$/ { print $1; exit }')
[ -n "$program" ] || { ps -o pid,args -s "$job"; echo "the program was not found"; exit 1; }
kill -9 "$program"
status=0
wait "$job" || status=$?
[ $status -ne 0 ] || { echo "run.sh exited 0 although its program was killed"; exit 1; }
none_left "$job" "the killed run left processes behind"
finish_slow big2.bin

# Run once more: the download is complete, the run ends at once with the path and fetches nothing.
quiet_port
before=$(sent /slow/big2.bin)
out=$(bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/slow/big2.bin" "$work/out2" 2>"$work/third.err") ||
    { cat "$work/third.err"; echo "run.sh failed on a complete download"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out2/big2.bin" ] || { echo "$out"; echo "no path for a complete download"; exit 1; }
[ "$(sent /slow/big2.bin)" = "$before" ] || { echo "a complete download was fetched again"; exit 1; }
files=$(ls "$work/out2" | sort | tr '\n' ' ')
[ "$files" = "big.bin big2.bin " ] || { echo "the folder holds: $files"; exit 1; }
echo "run.sh: interrupted and killed runs resumed byte-exact under their own names"

# Two main jobs at once: the second start hands its address to the first program, and each job
# follows and prints its own download.  The first one's file is done first; its program ends only
# once the download handed over to it has ended too.
head -c 6000000 /dev/urandom >"$work/www/slow/first.bin"
head -c 12000000 /dev/urandom >"$work/www/slow/second.bin"
chmod 644 "$work/www/slow/first.bin" "$work/www/slow/second.bin"
mkdir -p "$work/out4"
setsid bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/slow/first.bin" "$work/out4" >"$work/first.out" 2>"$work/first.err" &
first=$!
for _ in $(seq 600); do
    tr '\r' '\n' <"$work/first.out" 2>/dev/null | grep -Eq '^[1-9][0-9]* / ' && break
    sleep 0.2
done
out=$(bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/slow/second.bin" "$work/out4" 2>"$work/second.err") ||
    { cat "$work/second.err"; echo "the second job at once failed"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out4/second.bin" ] || { echo "$out"; echo "the second job did not print its own file"; exit 1; }
wait "$first" || { cat "$work/first.err"; echo "the first job at once failed"; exit 1; }
[ "$(tr '\r' '\n' <"$work/first.out" | tail -n 1)" = "$work/out4/first.bin" ] ||
    { cat "$work/first.out"; echo "the first job did not print its own file"; exit 1; }
cmp "$work/www/slow/first.bin" "$work/out4/first.bin"
cmp "$work/www/slow/second.bin" "$work/out4/second.bin"
echo "run.sh: two jobs at once each downloaded and printed their own file"

# The rtmp address killed in the middle and run again: the listed download goes on from its time
# ranges and keyframe records to one file under its own name, and once more ends at once.
ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 90 \
    -c:v flv1 -g 25 -c:a libmp3lame -ar 22050 -f flv "$work/rtmp/raw90.flv"
flvmeta -U "$work/rtmp/raw90.flv" "$work/rtmp/www/long.flv"
python3 - "$work/rtmp/www/long.flv" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"\x00\x0cmetadatadate") + 14
assert at >= 14 and data[at] == 0x0B
data[at:at + 11] = b"\x02\x00\x0820260101"
open(sys.argv[1], "wb").write(data)
PY
chmod a+r "$work/rtmp/www/long.flv"
rtmpurl="rtmp://127.0.0.1:$rtmpport/vod/long.flv"
setsid bash "$ROOT/scripts/run.sh" "$rtmpurl" "$work/out3" >"$work/rtmpkilled.out" 2>"$work/rtmpkilled.err" &
job=$!
for _ in $(seq 600); do
    if tr '\r' '\n' <"$work/rtmpkilled.out" 2>/dev/null | grep -Eq '^[1-9][0-9]* / '; then break; fi
    kill -0 "$job" 2>/dev/null || { cat "$work/rtmpkilled.err"; echo "run.sh ended before any rtmp byte came"; exit 1; }
    sleep 0.2
done
program=$(ps -o pid=,args= -s "$job" | awk '$2 ~ /OrxApp\.exe$/ { print $1; exit }')
[ -n "$program" ] || { ps -o pid,args -s "$job"; echo "the program was not found"; exit 1; }
kill -9 "$program"
status=0
wait "$job" || status=$?
[ $status -ne 0 ] || { echo "run.sh exited 0 although its program was killed on the rtmp address"; exit 1; }
none_left "$job" "the killed rtmp run left processes behind"
[ ! -e "$work/out3/long.flv" ] || { echo "the killed rtmp run was not cut off"; exit 1; }
out=$(bash "$ROOT/scripts/run.sh" "$rtmpurl" "$work/out3" 2>"$work/rtmpagain.err") ||
    { cat "$work/rtmpagain.err"; echo "run.sh failed when run again on the rtmp address"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out3/long.flv" ] || { echo "$out"; echo "run again, the rtmp download did not go on under its own name"; exit 1; }
flvmeta --check --quiet "$work/out3/long.flv" || { flvmeta --check "$work/out3/long.flv"; echo "flvmeta finds errors in the resumed rtmp file"; exit 1; }
[ "$(probe "$work/out3/long.flv")" = "$(probe "$work/rtmp/www/long.flv")" ] ||
    { echo "ffprobe finds another duration or other packets in the resumed rtmp file"; exit 1; }
out=$(bash "$ROOT/scripts/run.sh" "$rtmpurl" "$work/out3" 2>"$work/rtmpthird.err") ||
    { cat "$work/rtmpthird.err"; echo "run.sh failed on a complete rtmp download"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out3/long.flv" ] || { echo "$out"; echo "no path for a complete rtmp download"; exit 1; }
files=$(ls "$work/out3" | tr '\n' ' ')
[ "$files" = "long.flv " ] || { echo "the rtmp folder holds: $files"; exit 1; }
echo "run.sh: a killed rtmp run resumed under its own name"
