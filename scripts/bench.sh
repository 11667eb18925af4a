#!/usr/bin/env bash
# Runs every benchmark program of the build, headless, and ends with one
# table of the figures they print as "summary: figure|value|goal|met" lines.
# The sprite and run benchmarks run twice: on Mesa's llvmpipe as it is, and
# with GALLIUM_NOOP=1, which drops the rasterising and leaves the CPU cost of
# submitting. The fill benchmark runs once more at 4:3 and in a tiny window,
# sizes it is not tuned for, which must still run and report. The sprite
# peers are also counted under callgrind (instructions per sprite), and the
# game's frames by the fragments llvmpipe shades: figures that the machine's
# other load does not move.
set -uo pipefail
BUILD=${1:-build}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_ASSETS="$BUILD/assets"
# UPGRADED, the save of the fragment count's run.
source "$(dirname "$0")/saves.sh"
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

# sprite_instructions BENCH: each sprite peer's instructions per sprite under
# callgrind with GALLIUM_NOOP=1, only its frames instrumented, and their ratio.
# Callgrind counts a string copy (rep movsb) once per byte, so the driver's
# copy of our one vertex buffer a frame weighs some 96 instructions a sprite
# here, far more than its time.
sprite_instructions() {
  local bench=$1 frames=20 goal=1.5 figure="sprite submission, GALLIUM_NOOP, SDL_Renderer / ours by callgrind instructions"
  echo "== $(basename "$bench") (callgrind, GALLIUM_NOOP=1, $frames frames per peer)"
  if ! command -v valgrind >/dev/null; then
    echo "summary: $figure|not measured (no valgrind)|>= $goal|not met" | tee -a "$LOG"
    status=1
    return
  fi
  local peer out sprites total ours="" sdl=""
  for peer in ours_scene_graph sdl_renderer_gles2; do
    out=$(mktemp)
    sprites=$(GALLIUM_NOOP=1 VELMORA_BENCH_FRAMES=$frames valgrind --tool=callgrind --instr-atstart=no \
      --callgrind-out-file="$out" "$bench" --benchmark_filter="^sprites/$peer/round:0/" 2>/dev/null |
      sed -n 's/^sprites: \([0-9]*\) per frame.*/\1/p')
    total=$(awk '/^totals:/ { print $2; exit }' "$out")
    rm -f "$out"
    # A total of 0: the build lacks the callgrind start and stop marks.
    if [ -n "$sprites" ] && [ -n "$total" ] && [ "$total" != 0 ]; then
      echo "$peer: $total instructions in $frames frames of $sprites sprites"
      total=$(awk -v t="$total" -v n="$sprites" -v f="$frames" 'BEGIN { printf "%.1f", t / (n * f) }')
      if [ "$peer" = ours_scene_graph ]; then ours=$total; else sdl=$total; fi
    fi
  done
  if [ -n "$ours" ] && [ -n "$sdl" ]; then
    awk -v o="$ours" -v s="$sdl" -v f="$figure" -v g="$goal" 'BEGIN {
      r = o > 0 ? s / o : 0
      printf "summary: %s|%.2f (%.0f vs %.0f per sprite)|>= %s|%s\n", f, r, o, s, g, (r >= g ? "met" : "not met") }' |
      tee -a "$LOG"
  else
    echo "summary: $figure|not measured (callgrind run failed)|>= $goal|not met" | tee -a "$LOG"
    status=1
  fi
}

# fill_fragments: the fragments llvmpipe shades per frame of the game itself
# (its own count, GALLIUM_HUD's ps-invocations, which the machine's other
# load does not move), by day, at dusk and at night, in full 1280x720 screens:
# the median frame within half an hour of the fill benchmark's hours (10.00,
# 18.30, 22.00) of one autoplayed run from the morning into the night, in a
# window of its own X server (the HUD counts at each swap of a window). The
# save has every tutorial done and the upgrades that keep the run going that
# long. A full screen's pixels once is 1; unlike the blits above, a fragment
# of the heavy terrain shader counts as much as one of a plain sprite.
fill_fragments() {
  local figure="fragments shaded per frame at day / dusk / night, 1280x720, quality 0.70 (full screens)"
  echo "== velmora (GALLIUM_HUD ps-invocations, Xvfb)"
  if ! command -v xvfb-run >/dev/null; then
    echo "summary: $figure|not measured (no xvfb-run)|no goal set|-" | tee -a "$LOG"
    return
  fi
  local dir
  dir=$(mktemp -d)
  mkdir -p "$dir/data" "$dir/hud"
  printf '%b' "${UPGRADED}last_season=\"spring\"\n" |
    "$BUILD/velmora-save" encrypt - "$dir/data/com.velmora.game.gmdat.x"
  GALLIUM_HUD=ps-invocations GALLIUM_HUD_DUMP_DIR="$dir/hud" GALLIUM_HUD_PERIOD=0 SDL_VIDEODRIVER=x11 \
    VELMORA_BANNER_URL=http://127.0.0.1:9 xvfb-run -a -s "-screen 0 1280x720x24" "$BUILD/velmora" \
    --fixed-dt 0.0166667 --size 1280x720 --lang en --seed 7 --autoplay --frames 3600 --data-dir "$dir/data" \
    --stats "$dir/stats.jsonl" >"$dir/log" 2>&1
  local rc=$?
  # Per hour: the counts of the 60 frames before each statistics line (one a
  # game second) within half an hour of it, their median.
  local phase hour values=() median
  for phase in 10 18.5 22; do
    median=$(awk -v h="$phase" '
      FNR == NR { count[FNR] = $1; next }
      match($0, /"frame":[0-9]+/) {
        frame = substr($0, RSTART + 8, RLENGTH - 8) + 0
        if (!match($0, /"time_of_day":[0-9.]+/)) next
        hour = substr($0, RSTART + 14, RLENGTH - 14) + 0
        if (hour < h - 0.5 || hour >= h + 0.5) next
        for (f = frame - 59; f <= frame; ++f) if (f in count) print count[f]
      }' "$dir/hud/ps_invocations" "$dir/stats.jsonl" 2>/dev/null | sort -n | awk '
      { v[NR] = $1 } END { if (NR) printf "%.2f", v[int((NR + 1) / 2)] / (1280 * 720) }')
    values+=("${median:-}")
  done
  if [ "$rc" -eq 0 ] && [ -n "${values[0]}" ] && [ -n "${values[1]}" ] && [ -n "${values[2]}" ]; then
    echo "fragments per frame (full screens): day ${values[0]}, dusk ${values[1]}, night ${values[2]}"
    echo "summary: $figure|${values[0]} / ${values[1]} / ${values[2]}|no goal set|-" | tee -a "$LOG"
  else
    tail -n 5 "$dir/log"
    echo "summary: $figure|not measured (exit $rc)|no goal set|-" | tee -a "$LOG"
    status=1
  fi
  rm -rf "$dir"
}

for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  run "$name" "$b"
  case $name in
    bench_sprites)
      GALLIUM_NOOP=1 run "$name (GALLIUM_NOOP=1)" "$b"
      sprite_instructions "$b"
      ;;
    bench_run) GALLIUM_NOOP=1 run "$name (GALLIUM_NOOP=1)" "$b" ;;
    bench_fill)
      run "$name --size 1024x768" "$b" --size 1024x768
      run "$name --size 160x90" "$b" --size 160x90
      fill_fragments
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
