#!/usr/bin/env bash
# Builds and runs the download benchmark under Wine: bash bench/run.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh >/dev/null
cmake "$BUILD_DIR" >/dev/null  # picks up the bench folder on a first run
cmake --build "$BUILD_DIR" --target orx_httpbench >/dev/null
. scripts/wine-env.sh
export WINEPREFIX="$(cd "$BUILD_DIR" && pwd)/wineprefix"
status=0
wine "$BUILD_DIR/bench/orx_httpbench.exe" 2> >(grep -v -e fixme -e "^err:" >&2) || status=$?
wineserver -k 2>/dev/null || true
exit $status
