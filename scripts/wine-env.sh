# Sourced by the scripts that run Windows programs: one 32-bit prefix per build folder, no prompts, no noise.
# Each build folder has its own prefix so that its Wine server and desktop belong to its own X display.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
BUILD_DIR=${BUILD_DIR:-build/main}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
# The program tests' own prefix: the program there takes its registry as its own.
export ORX_PROGRAMS_PREFIX=$BUILD_DIR/wineprefix-programs
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
