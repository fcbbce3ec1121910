#!/usr/bin/env bash
# Creates a Wine prefix of the project on first use: the one given, else the user's (the build
# folder's own), the tests' and the one the program tests run in (the program there uses that
# prefix's registry as its own).  With --win64, the 64-bit prefix given (the tests of the two
# registry views run there under WoW64).
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
# Wine's own fonts (Debian's fonts-wine: Marlett for the caption buttons, Tahoma for the dialogs)
# go into the prefix's Fonts folder, where this Wine looks for them.
install_wine_fonts() {
    local fonts=$1/drive_c/windows/Fonts
    [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ] || return 0
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
}
# Wine's event log and device-event services start with every Wine session and take about 0.4 s of
# it; nothing the project runs reports events or waits for device arrivals, so they start only when
# asked for.
quiet_services() {
    local prefix=$1 service
    [ -f "$prefix/.orx-quiet-services" ] && return 0
    for service in Eventlog PlugPlay; do
        WINEPREFIX=$prefix wine reg add "HKLM\\System\\CurrentControlSet\\Services\\$service" /v Start \
            /t REG_DWORD /d 3 /f >/dev/null 2>&1 || return 0
    done
    touch "$prefix/.orx-quiet-services"
}
create_prefix() {
    local prefix=$1
    if [ -f "$prefix/.orx-ready" ]; then
        install_wine_fonts "$prefix"
        quiet_services "$prefix"
        return 0
    fi
    echo "setup: creating Wine prefix $prefix"
    mkdir -p "$(dirname "$prefix")"
    WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 || true
    # A crash must end the process, never wait for someone to close Wine's crash dialog.
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "setup: wineboot failed" >&2; exit 1; }
    install_wine_fonts "$prefix"
    quiet_services "$prefix"
    WINEPREFIX=$prefix wineserver -w
    touch "$prefix/.orx-ready"
}
# Without an X display the main job's program runs on Wine's null display driver (no virtual
# display to start); with one, Wine's X driver as always.
allow_null_driver() {
    local prefix=$1
    [ -f "$prefix/.orx-null-driver" ] && return 0
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d x11,null /f >/dev/null 2>&1
    touch "$prefix/.orx-null-driver"
}
if [ "${1:-}" = --lanes ]; then
    # The prefixes of the test lanes (scripts/lane-env.sh), made side by side.
    pids=()
    for ((lane = 0; lane < $2; ++lane)); do
        (create_prefix "$ORX_TESTS_PREFIX-lane$lane" && allow_null_driver "$ORX_TESTS_PREFIX-lane$lane") &
        pids+=($!)
        create_prefix "$ORX_PROGRAMS_PREFIX-lane$lane" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid"
    done
elif [ "${1:-}" = --win64 ]; then
    export WINEARCH=win64
    create_prefix "$2"
    allow_null_driver "$2"
elif [ $# -gt 0 ]; then
    create_prefix "$1"
    allow_null_driver "$1"
else
    create_prefix "$WINEPREFIX"
    allow_null_driver "$WINEPREFIX"
    create_prefix "$ORX_TESTS_PREFIX"
    allow_null_driver "$ORX_TESTS_PREFIX"
    create_prefix "$ORX_PROGRAMS_PREFIX"
fi
