#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix (the CTest emulator).
# Its output goes through a file: programs it starts (the COM surrogate, Wine's own services) may
# outlive it, and must not hold CTest's pipe open after it ends.  The file is passed on as it is
# written: CTest keeps what it has read when it kills a program at its bound, and reads no more.
# With ORX_HANG_DUMP_AFTER=<seconds>, a program still running after that long is taken for hung:
# the stacks of its threads are printed and it is ended.
. "$(dirname "$0")/wine-env.sh"
. "$(dirname "$0")/lane-env.sh"
orx_lane_enter bash "$0" "$@"
pid= tail_pid= watch_pid= out=
finish() {
    [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
    [ -n "$tail_pid" ] && wait "$tail_pid" 2>/dev/null
    rm -f "$out"
    watch_pid= tail_pid=
}
trap 'kill $pid 2>/dev/null; finish; exit 124' TERM INT

# The stacks of every thread of the processes running this program (winedbg needs no attach for it).
dump_threads() {
    local name
    name=$(basename "$1")
    echo "wine-run: $name still runs after ${ORX_HANG_DUMP_AFTER} s; the stacks of its threads:"
    timeout 180 winedbg --command "bt all" </dev/null 2>&1 |
        awk -v name="$name" 'BEGIN { name = tolower(name) }
            /^Backtracing for thread/ { keep = index(tolower($0), name "):") > 0 }
            !/^(Backtracing for thread|Backtrace:|=>| )/ { keep = 0 }
            keep'
}

run() {
    out=$(mktemp "${TMPDIR:-/tmp}/orx-test.XXXXXX")
    # Appended to, as the stacks are.
    wine "$@" >>"$out" 2>&1 </dev/null &
    pid=$!
    tail -c +1 -s 0.1 -f --pid=$pid "$out" &
    tail_pid=$!
    if [ -n "${ORX_HANG_DUMP_AFTER:-}" ]; then
        # Away from CTest's pipe, which waits for all its holders.
        (
            trap 'kill $sleep_pid 2>/dev/null; exit 0' TERM
            sleep "$ORX_HANG_DUMP_AFTER" &
            sleep_pid=$!
            wait $sleep_pid || exit 0
            dump_threads "$1" >>"$out"
            kill -KILL $pid 2>/dev/null
        ) >/dev/null 2>&1 </dev/null &
        watch_pid=$!
    fi
    wait $pid
    rc=$?
    finish
}
run "$@"
# 139 is the Unix loader itself killed by SIGSEGV (a fault of the program would end it with its
# Windows exception code instead): seen now and then under load, so such a run is repeated once.
if [ $rc = 139 ]; then
    echo "wine-run: the Wine process itself crashed (signal 11); running the program once more"
    run "$@"
fi
exit $rc
