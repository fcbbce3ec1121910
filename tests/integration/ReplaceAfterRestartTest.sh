#!/usr/bin/env bash
# Files replaced and deletes cancelled before a restart, checked after Wine restarts a prefix of
# the test's own (wineboot -r carries out the pending renames and WinInit.Ini as Windows does at
# its start).  Arguments: the build folder; then, for the program under WoW64, the 64-bit prefix
# of the registry views' tests (made on first use), restarted in place of a fresh 32-bit one.
set -euo pipefail
BIN=$1
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -n "${2:-}" ]; then
    bash "$(dirname "$0")/../../scripts/wine-prefix.sh" --win64 "$2" >/dev/null
    unset WINEARCH
    export WINEPREFIX=$2
    d=$WINEPREFIX/drive_c/orx
    rm -rf "$d"
    trap 'wineserver -w 2>/dev/null || true; rm -rf "$d"' EXIT
else
    work=$(mktemp -d /tmp/orx-restart.XXXXXX)
    export WINEPREFIX=$work/pfx WINEARCH=win32
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    wineboot -i >/dev/null 2>&1
    wineserver -w
    d=$WINEPREFIX/drive_c/orx
fi
mkdir -p "$d"
printf old >"$d/orxmzcc.dll"; printf new >"$d/new.dll"; printf app >"$d/OrxApp.exe"; printf other >"$d/other.txt"
printf old98 >"$d/orx98.dll"; printf new98 >"$d/new98.dll"
status=0
wine "$BIN/tests/integration_PendingFileOperationsTest.exe" --orx-child=schedule_in_scratch_prefix \
    '--orx-child-arg=C:\orx\' >/dev/null 2>&1 || status=$?
if [ "$status" != 0 ]; then echo "FAIL: the scheduling child ended with $status"; exit 1; fi
wineserver -w
wineboot -r >/dev/null 2>&1
wineserver -w
fail=0
expect() {  # file, content ("" = gone)
    if [ -z "$2" ]; then
        [ ! -e "$d/$1" ] || { echo "FAIL: $1 is still there"; fail=1; }
    else
        [ "$(cat "$d/$1" 2>/dev/null)" = "$2" ] || { echo "FAIL: $1 holds '$(cat "$d/$1" 2>/dev/null)', not '$2'"; fail=1; }
    fi
}
expect orxmzcc.dll new
expect new.dll ""
expect OrxApp.exe app
expect other.txt ""
expect orx98.dll new98
expect new98.dll ""
[ "$fail" = 0 ] && echo "PASS"
exit "$fail"
