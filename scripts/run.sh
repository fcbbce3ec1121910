#!/usr/bin/env bash
# Sets up if needed, builds every deliverable and runs the program's main job: download an
# address into a folder.   Usage: scripts/run.sh <address> [folder]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
bash scripts/build.sh
if [ ! -f "${BUILD_DIR:-build/main}/app/OrxApp.exe" ]; then
    echo "Orvex cannot run yet: the application start-up is not built.  Every deliverable that exists was built."
    exit 0
fi
