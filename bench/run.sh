#!/usr/bin/env bash
# Builds and runs the download benchmark: the engine under Wine, then aria2 and axel on Linux,
# against the same pacing peer and cases: bash bench/run.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}

# The peers to compare with; only the benchmark needs them, so they are not in scripts/setup.sh.
missing=()
command -v aria2c >/dev/null || missing+=(aria2)
command -v axel >/dev/null || missing+=(axel)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get install -y "${missing[@]}" >/dev/null
fi

bash scripts/build.sh >/dev/null
cmake "$BUILD_DIR" >/dev/null  # picks up the bench folder on a first run
cmake --build "$BUILD_DIR" --target orx_httpbench >/dev/null
. scripts/wine-env.sh
export WINEPREFIX="$(cd "$BUILD_DIR" && pwd)/wineprefix"
status=0
printf "%-8s %-38s %9s %8s %12s %12s\n" client case seconds ratio "cpu s/GiB" "peak MiB"
wine "$BUILD_DIR/bench/orx_httpbench.exe" 2> >(grep -v -e fixme -e "^err:" >&2) || status=$?
wineserver -k 2>/dev/null || true

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orx-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 bench/linux_clients.py "$scratch" aria2 axel || status=$?
exit $status
