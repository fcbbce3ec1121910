#!/usr/bin/env bash
# Runs a Linux-side test command in its lane (scripts/lane-env.sh).
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/lane-env.sh"
orx_lane_enter bash "$0" "$@"
exec "$@"
