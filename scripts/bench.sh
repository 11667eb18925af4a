#!/usr/bin/env bash
# Runs every benchmark program of the build, headless, and ends with one
# table of the figures they print as "summary: figure|value|goal|met" lines.
# The sprite and run benchmarks run twice: on Mesa's llvmpipe as it is, and
# with GALLIUM_NOOP=1, which drops the rasterising and leaves the CPU cost of
# submitting. The fill benchmark runs once more at 4:3 and in a tiny window,
# sizes it is not tuned for, which must still run and report.
set -uo pipefail
BUILD=${1:-build}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_ASSETS="$BUILD/assets"
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
status=0

# run LABEL COMMAND...: runs one benchmark, its output shown and kept.
run() {
  local label=$1
  shift
  echo "== $label"
  "$@" 2>&1 | tee -a "$LOG"
  local rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    echo "summary: $label|failed (exit $rc)|runs|not met" | tee -a "$LOG"
    status=1
  fi
}

for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  run "$name" "$b"
  case $name in
    bench_sprites | bench_run) GALLIUM_NOOP=1 run "$name (GALLIUM_NOOP=1)" "$b" ;;
    bench_fill)
      run "$name --size 1024x768" "$b" --size 1024x768
      run "$name --size 160x90" "$b" --size 160x90
      ;;
  esac
done

echo
echo "== summary"
grep -a '^summary: ' "$LOG" | sed 's/^summary: //' | awk -F'|' '
  { figure[NR] = $1; value[NR] = $2; goal[NR] = $3; met[NR] = $4
    if (length($1) > w) w = length($1)
    if (length($2) > v) v = length($2) }
  END {
    printf "%-" w "s  %" v "s  %-26s  %s\n", "figure", "value", "goal", "met"
    for (i = 1; i <= NR; ++i) printf "%-" w "s  %" v "s  %-26s  %s\n", figure[i], value[i], goal[i], met[i]
  }'
exit $status
