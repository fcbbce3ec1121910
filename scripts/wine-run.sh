#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix (the CTest emulator).
# Its output goes through a file: programs it starts (the COM surrogate, Wine's own services) may
# outlive it, and must not hold CTest's pipe open after it ends.
. "$(dirname "$0")/wine-env.sh"
out=$(mktemp "${TMPDIR:-/tmp}/orx-test.XXXXXX")
trap 'kill $pid 2>/dev/null; cat "$out"; rm -f "$out"; exit 124' TERM INT
run() {
    wine "$@" >"$out" 2>&1 </dev/null &
    pid=$!
    wait $pid
}
run "$@"
rc=$?
# 139 is the Unix loader itself killed by SIGSEGV (a fault of the program would end it with its
# Windows exception code instead): seen now and then under load, so such a run is repeated once.
if [ $rc = 139 ]; then
    echo "wine-run: the Wine process itself crashed (signal 11); running the program once more"
    cat "$out"
    run "$@"
    rc=$?
fi
cat "$out"
rm -f "$out"
exit $rc
