#!/usr/bin/env bash
# A soak of the game: SOAK_MINUTES (default 20) of game time of autoplayed
# runs, headless at a fixed step, SOAK_RUNS (default 18) runs one after the
# other: each is left through the pause popup for the menu, where the
# autoplay starts the next (a run that ends before its time restarts from its
# results, and counts as a run of its own). Prints the resident memory and the open files at
# the start of each run (from --stats), and fails when the open files grow,
# or when the resident memory grows by more than SOAK_MAX_KB_PER_RUN (default
# 1024) per run on average from the third run start to the last.
#
#   scripts/soak.sh [BUILD]        (make soak)
set -euo pipefail
BUILD=${1:-build}
MINUTES=${SOAK_MINUTES:-20}
RUNS=${SOAK_RUNS:-18}
MAX_KB_PER_RUN=${SOAK_MAX_KB_PER_RUN:-1024}
OUT="$BUILD/soak"
rm -rf "$OUT"
mkdir -p "$OUT/data"

frames=$((MINUTES * 60 * 60))
cycle=$((frames / RUNS))
# The menu comes at frame 121; each run lasts until the next multiple of
# the cycle, then the pause popup's menu button ends it. The pause button
# cannot be pressed at every moment (a tutorial, a crash), so three tries a
# second apart; once one has left, the others find the menu, whose ads popup
# keeps the next run off for five seconds.
for ((i = 1; i < RUNS; i++)); do
  for try in 0 60 120; do
    echo "$((i * cycle + try)) press hud.pause"
    echo "$((i * cycle + try + 20)) press pause.menu"
  done
done > "$OUT/script.txt"

echo "soak: $MINUTES minutes of game time, $RUNS runs, headless, 1/60 s steps"
SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_BANNER_URL=http://127.0.0.1:9 \
  "$BUILD/velmora" --headless --autoplay --fixed-dt 0.0166667 --frames "$frames" --seed 1 \
  --size 1280x720 --data-dir "$OUT/data" --stats "$OUT/stats.jsonl" --script "$OUT/script.txt" \
  > "$OUT/log.txt" 2>&1 || { echo "soak: the game failed (see $OUT/log.txt)"; exit 1; }

python3 - "$OUT/stats.jsonl" "$RUNS" "$MAX_KB_PER_RUN" <<'PY'
import json, sys
path, runs, max_kb = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
starts, last_run = [], None
for line in open(path):
    entry = json.loads(line)
    if entry.get("final"):
        continue
    # A new run: from the menu, or restarted from the results of one that ended.
    if "distance" in entry and entry["run"] != last_run:
        starts.append(entry)
        last_run = entry["run"]
print(f"{'run':>4} {'minute':>7} {'rss_kb':>9} {'change_kb':>10} {'fds':>4}")
for i, s in enumerate(starts):
    change = s["rss_kb"] - starts[i - 1]["rss_kb"] if i else 0
    print(f"{i + 1:>4} {s['time'] / 60:>7.2f} {s['rss_kb']:>9} {change:>10} {s['fds']:>4}")
failed = False
if len(starts) < runs:
    print(f"soak: {len(starts)} runs started, {runs} expected"); failed = True
if len(starts) >= 3:
    base, last = starts[2], starts[-1]
    per_run = (last["rss_kb"] - base["rss_kb"]) / (len(starts) - 3) if len(starts) > 3 else 0
    print(f"soak: resident memory from run 3 to run {len(starts)}: {per_run:+.1f} kB per run")
    if per_run > max_kb:
        print(f"soak: more than {max_kb:.0f} kB per run"); failed = True
    if last["fds"] > base["fds"]:
        print(f"soak: open files grew from {base['fds']} to {last['fds']}"); failed = True
sys.exit(1 if failed else 0)
PY
