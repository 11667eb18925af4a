#!/usr/bin/env bash
# Runs every benchmark program of the build, headless.
set -euo pipefail
BUILD=${1:-build}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_ASSETS="$BUILD/assets"
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
