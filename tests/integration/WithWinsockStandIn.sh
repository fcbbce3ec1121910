#!/bin/bash
# Runs a test program that loads the Winsock stand-in in place of the system's library.  The native
# override is set in the prefix's registry for that program alone: with it in the environment,
# every process the run starts in the prefix (wineboot, the desktop) would load the stand-in too.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1
shift
. "$root/scripts/wine-env.sh"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$exe")\\DllOverrides" /v ws2_32 /d native /f >/dev/null 2>&1
exec bash "$root/scripts/wine-run.sh" "$exe" "$@"
