#!/usr/bin/env bash
# The site grabber window's benchmark: a view change or a sort of a 20,000-item project within a
# second under Wine (bench/GrWindowBench.cpp says what it prints):
#   bash bench/grwin.sh [items]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}
bash scripts/build.sh >/dev/null
cmake "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --target orx_grwinbench >/dev/null
bash scripts/wine-run.sh "$BUILD_DIR/bench/orx_grwinbench.exe" "${1:-20000}"
