#!/usr/bin/env bash
# Runs every benchmark program of the build, headless. The sprite benchmark
# runs twice: on Mesa's llvmpipe as it is, and with GALLIUM_NOOP=1, which
# drops the rasterising and leaves the CPU cost of submitting.
set -euo pipefail
BUILD=${1:-build}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_ASSETS="$BUILD/assets"
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
  if [ "$(basename "$b")" = bench_sprites ]; then
    echo "== $(basename "$b") (GALLIUM_NOOP=1)"
    GALLIUM_NOOP=1 "$b" || status=1
  fi
done
exit $status
