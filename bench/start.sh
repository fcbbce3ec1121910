#!/usr/bin/env bash
# The start benchmark: OrxApp.exe with 10,000 stored downloads beside the start with none.  It
# rewrites the program's settings, so it runs in a Wine prefix of its own:
#   bash bench/start.sh [downloads]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh >/dev/null
. scripts/wine-env.sh
export WINEPREFIX="$BUILD_DIR/wineprefix-bench"
bash scripts/wine-prefix.sh "$WINEPREFIX"
status=0
cmd=(wine "$BUILD_DIR/bench/AppStartBench.exe" "$(winepath -w "$BUILD_DIR/app/OrxApp.exe")" "${1:-10000}")
if [ -n "${DISPLAY:-}" ]; then
    "${cmd[@]}" || status=$?
else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${cmd[@]}" || status=$?
fi
wineserver -k 2>/dev/null || true
exit $status
