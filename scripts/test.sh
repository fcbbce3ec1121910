#!/usr/bin/env bash
# Sets up if needed, builds everything and runs the whole test suite under Wine (headless: a
# virtual X display is started when there is none).  Extra arguments go to ctest, e.g. -R Mask.
# The tests run in prefixes of their own: the user's (WINEPREFIX, where the program and the main
# job keep the user's list) is never used, and its Wine server never started or ended here.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh
. scripts/wine-env.sh
export WINEPREFIX=$ORX_TESTS_PREFIX
# One server for all test processes of a prefix; one that already runs (another run of the suite
# for this build) stays as it is.  The servers started here end with this run: a prefix's desktop
# belongs to this run's display, and the next run starts afresh.
started=()
end_started_servers() {
    local prefix
    for prefix in "${started[@]}"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
    started=()
}
trap end_started_servers EXIT
for prefix in "$ORX_TESTS_PREFIX" "$ORX_PROGRAMS_PREFIX"; do
    if WINEPREFIX=$prefix wineserver -p10 2>/dev/null; then
        started+=("$prefix")
    fi
done
CTEST=(ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --no-tests=error "$@")
status=0
if [ -n "${DISPLAY:-}" ]; then
    "${CTEST[@]}" || status=$?
else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${CTEST[@]}" || status=$?
fi
exit $status
