#!/usr/bin/env bash
# Writes the gallery of the game into docs/screenshots/ (or the folder given
# second), headless and in fixed steps from prepared saves, so that every
# picture comes out the same each time:
#
#   menu.png, menu-ads.png, menu-rating.png, shop.png, shop-info.png,
#   settings.png                  the menu's screens (scripts/menu-screenshots.sh)
#   run-<season>-day|dusk|night.png  a run in each season about 11, 19.30 and 22 o'clock
#   pause.png                     the pause popup with its quests
#   tutorial-dive.png, tutorial-switch.png  the first two tutorials asking to continue
#   run-continue.png, run-results.png  the end of a run: the continue offer, the results
#   de/menu.png, de/shop.png, de/settings.png, de/pause.png  the German texts
#
# The runs are played by --autoplay from the menu on; their save has every
# tutorial done and every upgrade at its last level, so they live to the
# night. A run starts at half past eight; a day is 90 s (3.75 s an hour).
set -euo pipefail
BUILD=${1:-build}
DEST=${2:-docs/screenshots}
GAME="$BUILD/velmora"
SAVE_TOOL="$BUILD/velmora-save"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The pictures go to the destination only once every one of them was made.
OUT="$tmp/gallery"
mkdir -p "$OUT/de"
# No outside banner server: a closed port of this machine.
export VELMORA_BANNER_URL=${VELMORA_BANNER_URL:-http://127.0.0.1:9}
STEP=0.0166667
# English unless a run says otherwise (the last --lang counts); the
# physics library's greeting on stdout and the shell's notes are dropped.
run() { "$GAME" --headless --fixed-dt $STEP --size 1280x720 --lang en "$@" >/dev/null 2>&1; }

# Runs in the background, at most four at a time, each waited for by
# finish (which fails when one of them failed).
pids=()
finish() {
  local pid status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  pids=()
  return $status
}

# save NAME LINES: a data folder NAME whose save holds LINES (the store's text form).
save() {
  mkdir -p "$tmp/$1"
  printf '%b' "$2" | "$SAVE_TOOL" encrypt - "$tmp/$1/com.velmora.game.gmdat.x"
}
# FINISHED and UPGRADED.
source "$(dirname "$0")/saves.sh"

# The frame at an hour of the run: the autoplay's run starts at frame 490
# (the menu at 121, the ads popup closable five seconds later), at 8.5 h.
RUN_START=490
frame_at() { awk -v h="$1" -v s=$RUN_START 'BEGIN { printf "%d", s + (h - 8.5) * 3.75 * 60 }'; }

echo "screenshots: a run in each season"
# Each run pictures every game second from ten in the morning to eleven at
# night; of
# each hour asked for (11, 19.30 and 22 o'clock) the picture within half an
# hour of it that shows the creature nearest the ground (its statistics'
# height) is kept, so that it is in the picture and not flying above it.
FIRST=$(frame_at 10.3) LAST=$(frame_at 22.7)
for season in spring summer fall winter; do
  save "run-$season" "${UPGRADED}last_season=\"$season\"\n"
  mkdir -p "$tmp/run-$season/shots"
  shots=()
  for frame in $(seq $((FIRST / 60 * 60)) 60 "$LAST"); do
    shots+=(--screenshot "$frame:$tmp/run-$season/shots/$frame.png")
  done
  run --seed 7 --autoplay --frames $((LAST + 1)) --data-dir "$tmp/run-$season" \
      --stats "$tmp/run-$season/stats.jsonl" "${shots[@]}" &
  pids+=($!)
done
finish
for season in spring summer fall winter; do
  python3 - "$tmp/run-$season" "$OUT/run-$season" <<'PICK'
import json, shutil, sys
run, out = sys.argv[1], sys.argv[2]
lines = [json.loads(l) for l in open(run + "/stats.jsonl") if '"time_of_day"' in l]
for name, hour in (("day", 11.0), ("dusk", 19.5), ("night", 22.0)):
    near = [l for l in lines if abs(l["time_of_day"] - hour) <= 0.5 and l["frame"] % 60 == 0]
    if not near:
        sys.exit("screenshots: the run in %s did not reach %s o'clock" % (run, hour))
    best = min(near, key=lambda l: (abs(l["height"]), abs(l["time_of_day"] - hour)))
    shutil.copy("%s/shots/%d.png" % (run, best["frame"]), "%s-%s.png" % (out, name))
PICK
done

echo "screenshots: the menu's screens, the pause popup and the German texts"
"$(dirname "$0")/menu-screenshots.sh" "$BUILD" "$OUT" >/dev/null &
pids+=($!)

# The pause popup, in English and in German: the run dives a little and is
# paused by its button.
printf '440 press ads.close\n460 press menu.play\n560 keydown space\n600 keyup space\n640 press hud.pause\n' \
  > "$tmp/pause.txt"
QUESTS='quest_0_type="distance"\nquest_0_amount=600\nquest_0_progress=250\nquest_1_type="berries"\nquest_1_amount=15\nquest_1_progress=4\n'
for lang in en de; do
  save "pause-$lang" "${FINISHED}${QUESTS}"
  shot="$OUT/pause.png"
  [ "$lang" = de ] && shot="$OUT/de/pause.png"
  run --seed 4 --lang "$lang" --frames 701 --data-dir "$tmp/pause-$lang" --script "$tmp/pause.txt" \
      --screenshot "700:$shot" &
  pids+=($!)
done

# The German menu, shop and settings, as the English ones are made.
save menu-de "${FINISHED}num_berries=64\nmax_health_upgrade=6\nregeneration_upgrade=3\nfireflies_upgrade=4\nacceleration_upgrade=9\n"
printf '440 press ads.close\n500 press menu.shop\n' > "$tmp/shop.txt"
printf '440 press ads.close\n450 press menu.settings\n' > "$tmp/settings.txt"
save settings-de 'tutorials="11100000"\nradar_on=1\n'
{
  run --seed 1 --lang de --frames 611 --data-dir "$tmp/menu-de" --script "$tmp/shop.txt" \
      --screenshot "490:$OUT/de/menu.png" --screenshot "610:$OUT/de/shop.png"
  run --seed 1 --lang de --frames 511 --data-dir "$tmp/settings-de" --script "$tmp/settings.txt" \
      --screenshot "510:$OUT/de/settings.png"
} &
pids+=($!)
finish

# The first two tutorials, each while it asks for its tap: the automatic
# player starts a run of a fresh installation (the dive) and of one that
# knows the dive (the layer switch); a first run finds the frame at which the
# tutorial's speech shows in its UI dumps, the same run once more (fixed
# steps, the same seed) pictures it a second later, before the player answers.
echo "screenshots: the tutorials"
# tutorial NAME FLAGS SEED SPEECH: SPEECH is how the tutorial's speech begins.
tutorial() {
  local dumps="" frame found=""
  mkdir -p "$tmp/$1-dumps"
  for frame in $(seq 150 10 2000); do dumps="$dumps --ui-dump $frame:$tmp/$1-dumps/d$frame.json"; done
  save "$1-find" "tutorials=\"$2\"\n"
  # shellcheck disable=SC2086
  run --seed "$3" --autoplay --frames 2000 --data-dir "$tmp/$1-find" $dumps
  for frame in $(seq 150 10 2000); do
    if grep -qF "\"text\":\"$4" "$tmp/$1-dumps/d$frame.json" 2>/dev/null; then found=$frame; break; fi
  done
  if [ -z "$found" ]; then
    echo "screenshots: the $1 tutorial did not show" >&2
    return 1
  fi
  save "$1-shot" "tutorials=\"$2\"\n"
  run --seed "$3" --autoplay --frames $((found + 63)) --data-dir "$tmp/$1-shot" \
      --screenshot "$((found + 62)):$OUT/tutorial-$1.png"
}
tutorial dive 00000000 2 "Hold the left half" &
pids+=($!)
tutorial switch 10000000 3 "Tap the right half" &
pids+=($!)

# The end of a run: the automatic player gives up ten seconds into its run
# and dies with too few berries to continue. A first run dumps the UI every
# ten frames; the offer is pictured a second and a half after it first
# shows. The results are pictured in the last frame they show, once they
# have counted and the player presses "Play again": the second run pictures
# and dumps each of the ten frames after the last dump that showed them and
# keeps the last picture whose dump still holds them.
echo "screenshots: the continue offer and the results"
end_of_run() {
  local dumps="" picks="" frame offer="" results="" last=""
  mkdir -p "$tmp/end-dumps" "$tmp/end-shots"
  for frame in $(seq $RUN_START 10 3600); do dumps="$dumps --ui-dump $frame:$tmp/end-dumps/d$frame.json"; done
  save end-find "${FINISHED}num_berries=3\n"
  # shellcheck disable=SC2086
  run --seed 5 --autoplay --autoplay-give-up-after 10 --frames 3600 --data-dir "$tmp/end-find" $dumps
  for frame in $(seq $RUN_START 10 3600); do
    if [ -z "$offer" ] && grep -qF '"name":"continue.berries"' "$tmp/end-dumps/d$frame.json" 2>/dev/null; then
      offer=$frame
    fi
    if grep -qF '"name":"results.restart"' "$tmp/end-dumps/d$frame.json" 2>/dev/null; then
      results=$frame
    elif [ -n "$results" ]; then
      break
    fi
  done
  if [ -z "$offer" ] || [ -z "$results" ]; then
    echo "screenshots: the run did not end with the continue offer and the results" >&2
    return 1
  fi
  for frame in $(seq "$results" $((results + 9))); do
    picks="$picks --screenshot $frame:$tmp/end-shots/$frame.png --ui-dump $frame:$tmp/end-shots/$frame.json"
  done
  save end-shot "${FINISHED}num_berries=3\n"
  # shellcheck disable=SC2086
  run --seed 5 --autoplay --autoplay-give-up-after 10 --frames $((results + 10)) --data-dir "$tmp/end-shot" \
      --screenshot "$((offer + 90)):$OUT/run-continue.png" $picks
  for frame in $(seq "$results" $((results + 9))); do
    grep -qF '"name":"results.restart"' "$tmp/end-shots/$frame.json" 2>/dev/null && last=$frame
  done
  cp "$tmp/end-shots/$last.png" "$OUT/run-results.png"
}
end_of_run &
pids+=($!)
finish

mkdir -p "$DEST/de"
cp "$OUT"/*.png "$DEST/"
cp "$OUT"/de/*.png "$DEST/de/"
(cd "$OUT" && ls ./*.png de/*.png) | sed "s#^\./##; s#^#  $DEST/#"
