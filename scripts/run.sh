#!/usr/bin/env bash
# Sets up if needed, builds every deliverable and starts the program under Wine with an address
# to download into a folder (headless under a virtual X display when there is none).
#   Usage: scripts/run.sh [address [folder]]
# Extra program switches may follow in ORX_ARGS (e.g. ORX_ARGS=/n).  The program runs until its
# window is closed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh
# A prefix of its own: the program's settings and registrations stay out of the tests' prefix.
case "$BUILD_DIR" in /*) build_abs=$BUILD_DIR ;; *) build_abs=$ROOT/$BUILD_DIR ;; esac
export WINEPREFIX=${ORX_RUN_PREFIX:-$build_abs/wineprefix-run}
bash scripts/wine-prefix.sh
. scripts/wine-env.sh
exe="$BUILD_DIR/app/OrxApp.exe"
if [ ! -f "$exe" ]; then
    echo "OrxApp.exe was not built." >&2
    exit 1
fi
args=()
if [ $# -ge 1 ]; then
    args+=(/d "$1")
fi
if [ $# -ge 2 ]; then
    folder=$(winepath -w "$(realpath -m "$2")" 2>/dev/null || echo "$2")
    args+=(/p "$folder")
fi
# shellcheck disable=SC2206
extra=(${ORX_ARGS:-})
cmd=(wine "$exe" "${args[@]}" "${extra[@]}")
if [ -n "${DISPLAY:-}" ]; then
    "${cmd[@]}"
else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${cmd[@]}"
fi
