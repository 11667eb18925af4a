#!/usr/bin/env bash
# Plays the game. With a display it opens a window; without one (no DISPLAY
# and no WAYLAND_DISPLAY) it plays a bounded headless run instead, writes
# screenshots and run statistics into out/ and says where they are.
set -euo pipefail
BUILD=${1:-build}
GAME="$BUILD/velmora"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$GAME"
fi
mkdir -p out/data
echo "run: no display found, playing headless for a while"
# Headless runs ask no outside banner server: a closed port of this machine
# answers at once, and the ads popup keeps its own banner.
export VELMORA_BANNER_URL=${VELMORA_BANNER_URL:-http://127.0.0.1:9}
# The headless player starts from a save whose tutorials are done, so that
# the automatic player may dive and switch layers from the first hill.
SAVE=out/data/com.velmora.game.gmdat.x
if [ ! -f "$SAVE" ] && [ -x "$BUILD/velmora-save" ]; then
  printf 'tutorials="11111111"\n' | "$BUILD/velmora-save" encrypt - "$SAVE"
fi
# The splash and the menu come first (frame 200 shows the ads popup); the
# automatic player starts the run from the menu at about frame 460.
"$GAME" --headless --frames 1800 --fixed-dt 0.0166667 --seed 1 --size 1280x720 \
  --data-dir out/data \
  --screenshot 200:out/frame-0200.png \
  --screenshot 900:out/frame-0900.png \
  --screenshot 1790:out/frame-1790.png \
  $(if "$GAME" --help | grep -q -- '--autoplay'; then echo --autoplay; fi) \
  $(if "$GAME" --help | grep -q -- '--stats'; then echo --stats out/stats.jsonl; fi)
echo "run: screenshots in $(pwd)/out/"
ls out/*.png out/*.jsonl 2>/dev/null | sed "s/^/  /" || true
