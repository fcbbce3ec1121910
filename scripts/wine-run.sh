#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix (the CTest emulator).
# Its output goes through a file: programs it starts (the COM surrogate, Wine's own services) may
# outlive it, and must not hold CTest's pipe open after it ends.
. "$(dirname "$0")/wine-env.sh"
out=$(mktemp "${TMPDIR:-/tmp}/orx-test.XXXXXX")
wine "$@" >"$out" 2>&1 </dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; cat "$out"; rm -f "$out"; exit 124' TERM INT
wait $pid
rc=$?
cat "$out"
rm -f "$out"
exit $rc
