#!/usr/bin/env bash
# The README's main job end to end: scripts/run.sh downloads an address that nginx serves on
# 127.0.0.1 into a folder, prints the file's path, and the file is byte-exact; an address that
# does not exist ends with the error and a non-zero status; an ftp address that vsftpd serves
# comes byte-exact too.
set -euo pipefail
ROOT=$1
export BUILD_DIR=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orx-runscript.XXXXXX")
nginx_pid=
vsftpd_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    [ -n "$vsftpd_pid" ] && kill "$vsftpd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # nginx's workers read the files as another user
mkdir -p "$work/www" "$work/logs" "$work/tmp" "$work/out"
head -c 3000000 /dev/urandom >"$work/www/sample.bin"
chmod 644 "$work/www/sample.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
    access_log $work/logs/access.log;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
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
