# Sourced by the scripts that run Windows programs: one 32-bit prefix per build folder, no prompts, no noise.
# Each build folder has its own prefix so that its Wine server and desktop belong to its own X display.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
BUILD_DIR=${BUILD_DIR:-build/main}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
# The user's prefix: the program and the main job keep their list and settings there.
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
# The tests' own prefixes, never the user's: the tests' (their settings, and the main job's runs
# of the script tests), and the program tests' (the program there takes its registry as its own).
export ORX_TESTS_PREFIX=${ORX_TESTS_PREFIX:-$BUILD_DIR/wineprefix-tests}
export ORX_PROGRAMS_PREFIX=${ORX_PROGRAMS_PREFIX:-$BUILD_DIR/wineprefix-programs}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
