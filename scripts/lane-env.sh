# Sourced by what runs a test: a test of a lane (ORX_LANE, set by the test's CTest entry) runs on
# its lane's own X display and in its lane's own prefixes, which scripts/test.sh starts and names in
# ORX_LANE_DISPLAYS ("0=:100 1=:101 2=:102"; "0=" for one lane in the suite's own).  The other tests
# keep the suite's display and prefixes, so that no window of theirs comes over a lane's.  A lane not named
# there (a test run by ctest alone, or by a run with fewer lanes) takes turns with every other such
# test in the first lane's display and prefixes, as all of them once did.
orx_lane_enter() {
    local entry name value display= named=
    [ -n "${ORX_LANE:-}" ] || return 0
    for entry in ${ORX_LANE_DISPLAYS:-}; do
        if [ "${entry%%=*}" = "$ORX_LANE" ]; then
            named=1
            display=${entry#*=}
        fi
    done
    if [ -z "$named" ]; then
        if [ -z "${ORX_LANE_TURN:-}" ]; then
            export ORX_LANE_TURN=1
            local build=${BUILD_DIR:-build/main}
            case "$build" in /*) ;; *) build=${ROOT:-$(pwd)}/$build ;; esac
            exec flock "$build/.orx-lane-turn" "$@"
        fi
        return 0
    fi
    # A lane named without a display is the suite's own display and prefixes.
    [ -n "$display" ] || return 0
    export DISPLAY=$display
    for name in WINEPREFIX ORX_TESTS_PREFIX ORX_PROGRAMS_PREFIX; do
        value=${!name:-}
        case "$value" in
            */wineprefix-tests | */wineprefix-programs) export "$name=$value-lane$ORX_LANE" ;;
        esac
    done
}
