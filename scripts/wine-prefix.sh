#!/usr/bin/env bash
# Creates the project's Wine prefix on first use.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/.orx-ready" ]; then
    echo "setup: creating Wine prefix $WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1 || true
    # A crash must end the process, never wait for someone to close Wine's crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "setup: wineboot failed" >&2; exit 1; }
    touch "$WINEPREFIX/.orx-ready"
fi
# Without an X display the main job's program runs on Wine's null display driver (no virtual
# display to start); with one, Wine's X driver as always.
if [ ! -f "$WINEPREFIX/.orx-null-driver" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d x11,null /f >/dev/null 2>&1
    touch "$WINEPREFIX/.orx-null-driver"
fi
