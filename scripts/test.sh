#!/usr/bin/env bash
# Sets up if needed, builds everything and runs the whole test suite under Wine (headless: a
# virtual X display is started when there is none).  Extra arguments go to ctest, e.g. -R Mask.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh
. scripts/wine-env.sh
# One server for all test processes of this run; it leaves by itself once the last one has ended.
wineserver -p10 2>/dev/null || true  # already running for another build: fine
WINEPREFIX=$ORX_PROGRAMS_PREFIX wineserver -p10 2>/dev/null || true
CTEST=(ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --no-tests=error "$@")
status=0
if [ -n "${DISPLAY:-}" ]; then
    "${CTEST[@]}" || status=$?
else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${CTEST[@]}" || status=$?
fi
# The prefix's desktop belongs to this run's display: end its server so the next run starts afresh.
wineserver -k 2>/dev/null || true
WINEPREFIX=$ORX_PROGRAMS_PREFIX wineserver -k 2>/dev/null || true
exit $status
