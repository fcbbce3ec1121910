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
# The tests that take turns are dealt to lanes (tests/CMakeLists.txt); each lane has an X display
# and prefixes of its own (scripts/lane-env.sh), started here and ended with the run.
# ORX_TEST_LANES=1 runs them all in the first lane, in turns.
lanes=${ORX_TEST_LANES:-$(sed -n 's/^ORX_TEST_LANES:STRING=//p' "$BUILD_DIR/CMakeCache.txt")}
lanes=${lanes:-1}
prefixes=("$ORX_TESTS_PREFIX" "$ORX_PROGRAMS_PREFIX")
displays=()
lane_servers=()
end_lanes() {
    end_started_servers
    local pid
    for pid in "${lane_servers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "${lane_dir:-}"
}
trap end_lanes EXIT
# One lane runs in the suite's own display and prefixes; it is named even so, or its tests would
# take turns as for a lane no run names.
export ORX_LANE_DISPLAYS="0="
if [ "$lanes" -gt 1 ]; then
    ORX_LANE_DISPLAYS=
    bash scripts/wine-prefix.sh --lanes "$lanes"
    lane_dir=$(mktemp -d "${TMPDIR:-/tmp}/orx-lanes.XXXXXX")
    for ((lane = 0; lane < lanes; ++lane)); do
        # The server names its display once it takes connections.
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$lane_dir/$lane" >/dev/null 2>&1 &
        lane_servers+=($!)
        for _ in $(seq 100); do
            [ -s "$lane_dir/$lane" ] && break
            sleep 0.1
        done
        [ -s "$lane_dir/$lane" ] || { echo "test: no X display for lane $lane" >&2; exit 1; }
        displays+=("$lane=:$(head -1 "$lane_dir/$lane")")
        prefixes+=("$ORX_TESTS_PREFIX-lane$lane" "$ORX_PROGRAMS_PREFIX-lane$lane")
    done
    ORX_LANE_DISPLAYS="${displays[*]}"
fi
# The Winsock stand-in's tests put it in the system folder of a prefix of their own.
bash scripts/wine-prefix.sh "$BUILD_DIR/wineprefix-winsock" >/dev/null
for prefix in "${prefixes[@]}"; do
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
