#!/usr/bin/env bash
# The download benchmark: the engine under Wine, aria2 and axel on Linux, and the README's main job,
# each case back to back against the same servers, and the grabber's crawl beside wget --recursive
# (bench/compare.py says what is measured):
#   bash bench/run.sh [runs] [case...]
# The crawl alone, once at each size: bash bench/run.sh 1 crawl-2k crawl-20k
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
export BUILD_DIR=${BUILD_DIR:-build/main}

# The peers to compare with; only the benchmark needs them, so they are not in scripts/setup.sh.
missing=()
command -v aria2c >/dev/null || missing+=(aria2)
command -v axel >/dev/null || missing+=(axel)
command -v wget >/dev/null || missing+=(wget)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get install -y "${missing[@]}" >/dev/null
fi

bash scripts/build.sh >/dev/null
cmake "$BUILD_DIR" >/dev/null  # picks up the bench folder on a first run
cmake --build "$BUILD_DIR" --target orx_httpbench orx_crawlbench >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orx-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 bench/compare.py "$BUILD_DIR" "$scratch" "$@"
