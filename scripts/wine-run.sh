#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix (the CTest emulator).
. "$(dirname "$0")/wine-env.sh"
exec wine "$@"
