#!/bin/bash
# Runs a test program in the 64-bit Wine prefix named by WINEPREFIX (made on first use), where the
# 32-bit program runs under WoW64 and the registry has both views.  The project's scripts run Wine
# for 32-bit prefixes; the "wine" of the folder put first on the path runs it for this one.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$WINEPREFIX
bash "$root/scripts/wine-prefix.sh" --win64 "$prefix" >/dev/null
PATH=$root/tests/integration/win64:$PATH exec bash "$root/scripts/wine-run.sh" "$@"
