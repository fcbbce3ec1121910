#!/usr/bin/env bash
# Sets up if needed, builds every deliverable and starts the program under Wine.
#   scripts/run.sh                      the program, until its window is closed (under a virtual X
#                                       display when there is none)
#   scripts/run.sh <address> [folder]   downloads the address into the folder (default ./downloads,
#                                       relative to where the command is given) with /d /p /n /q,
#                                       shows the bytes, the rate and the time left, prints the
#                                       file's path; on a failure prints the error and exits
#                                       non-zero.  Without an X display the program runs on Wine's
#                                       null display driver.
# Extra program switches may follow in ORX_ARGS.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# A relative folder is the caller's, so it is resolved before the script moves to the project.
folder=
[ $# -eq 0 ] || folder=$(realpath -m "${2:-downloads}")
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh >&2
. scripts/wine-env.sh
exe="$BUILD_DIR/app/OrxApp.exe"
watcher="$BUILD_DIR/scripts/OrxRunWatch.exe"
if [ ! -f "$exe" ] || [ ! -f "$watcher" ]; then
    echo "OrxApp.exe was not built." >&2
    exit 1
fi
# shellcheck disable=SC2206
extra=(${ORX_ARGS:-})
if [ $# -eq 0 ]; then
    if [ -n "${DISPLAY:-}" ]; then
        wine "$exe" "${extra[@]}"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" wine "$exe" "${extra[@]}"
    fi
    exit $?
fi
# -S: the watcher needs only the standard library, and the site set-up costs a good part of
# Python's start.
exec python3 -S "$ROOT/scripts/run_watch.py" "$exe" "$watcher" "$1" "$folder" "${extra[@]}"
