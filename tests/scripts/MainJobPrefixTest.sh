#!/usr/bin/env bash
# The README's main job as the script tests run it, in the tests' own prefix: scripts/run.sh
# downloads a file that nginx serves on 127.0.0.1 byte-exact, and the download is listed in that
# prefix.  Usage: MainJobPrefixTest.sh <repository> <build folder>
set -euo pipefail
ROOT=$1
export BUILD_DIR=$2
# The tests' prefix: the user's list in the build's own prefix gets none of these downloads.
export WINEPREFIX=${ORX_TESTS_PREFIX:-$BUILD_DIR/wineprefix-tests}
work=$(mktemp -d "${TMPDIR:-/tmp}/orx-mainjobprefix.XXXXXX")
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # nginx's workers read the files as another user
mkdir -p "$work/www" "$work/logs" "$work/tmp" "$work/out"
name="probe-$$-$RANDOM.bin"
head -c 500000 /dev/urandom >"$work/www/$name"
chmod 644 "$work/www/$name"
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
    server { listen 127.0.0.1:$port; root $work/www; types { } default_type application/octet-stream; }
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
done
out=$(bash "$ROOT/scripts/run.sh" "http://127.0.0.1:$port/$name" "$work/out" 2>"$work/run.err") ||
    { cat "$work/run.err"; echo "run.sh failed"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "$work/out/$name" ] || { echo "$out"; echo "run.sh did not end with the file's path"; exit 1; }
cmp "$work/www/$name" "$work/out/$name"
listing=$(wine reg query 'HKCU\Software\OrvexData' /s 2>/dev/null | tr -d '\r')
grep -q "REG_SZ    $name\$" <<<"$listing" || { echo "the download is not listed in $WINEPREFIX"; exit 1; }
echo "run.sh: $name downloaded byte-exact and listed in $WINEPREFIX"
