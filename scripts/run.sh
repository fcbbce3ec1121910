#!/usr/bin/env bash
# Sets up if needed, builds every deliverable and starts the program under Wine (headless under a
# virtual X display when there is none).
#   scripts/run.sh                      the program, until its window is closed
#   scripts/run.sh <address> [folder]   downloads the address into the folder (default ./downloads)
#                                       with /d /p /n /q, shows the progress, prints the file's path;
#                                       on a failure prints the error and exits non-zero
# Extra program switches may follow in ORX_ARGS.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# A relative folder is the caller's, so it is resolved before the script moves to the project.
folder=$(realpath -m "${2:-downloads}")
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh >&2
. scripts/wine-env.sh
exe="$BUILD_DIR/app/OrxApp.exe"
if [ ! -f "$exe" ]; then
    echo "OrxApp.exe was not built." >&2
    exit 1
fi
# shellcheck disable=SC2206
extra=(${ORX_ARGS:-})
headless() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"; fi
}
if [ $# -eq 0 ]; then
    headless wine "$exe" "${extra[@]}"
    exit $?
fi
mkdir -p "$folder"
winfolder=$(winepath -w "$folder" 2>/dev/null || echo "$folder")
headless python3 "$ROOT/scripts/run_watch.py" "$exe" "$1" "$winfolder" "${extra[@]}"
