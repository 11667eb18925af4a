#!/usr/bin/env bash
# Writes the README's screenshots of the menu into docs/screenshots/ (or the
# folder given second), headless and in fixed steps from fresh saves: the
# menu with the ads popup, the main menu once it is closed, the rating
# popup of a player who has completed four quests, the shop (as it opens and
# in info mode) and the settings panel.
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-docs/screenshots}
GAME="$BUILD/velmora"
mkdir -p "$OUT"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# No outside banner server: a closed port of this machine, so the popup
# shows its own banner.
export VELMORA_BANNER_URL=${VELMORA_BANNER_URL:-http://127.0.0.1:9}
run() { "$GAME" --headless --fixed-dt 0.0166667 --size 1280x720 "$@" 2>/dev/null; }

# The first menu after launch (frame 121) shows the ads popup; at frame 250
# its countdown stands at 3, and from about frame 427 it can be closed.
run --seed 1 --frames 251 --data-dir "$tmp/ads" --screenshot 250:"$OUT/menu-ads.png"

printf '440 press ads.close\n' > "$tmp/close.txt"
run --seed 1 --frames 521 --data-dir "$tmp/menu" --script "$tmp/close.txt" --screenshot 520:"$OUT/menu.png"

# Both popups are due for this player; with seed 1 the random pick is the
# rating popup.
mkdir -p "$tmp/rating"
printf 'num_completed_quests=4\n' | "$BUILD/velmora-save" encrypt - "$tmp/rating/com.velmora.game.gmdat.x"
run --seed 1 --frames 201 --data-dir "$tmp/rating" --screenshot 200:"$OUT/menu-rating.png"

# The shop of a player with some levels bought (health per life at the last one) and
# berries for some of the next ones; then its info mode.
mkdir -p "$tmp/shop"
printf 'num_berries=64\nmax_health_upgrade=6\nregeneration_upgrade=3\nfireflies_upgrade=4\nacceleration_upgrade=9\ndodge_chance_upgrade=2\nhealth_per_life_upgrade=20\narmor_upgrade=5\nberry_boost_upgrade=1\n' |
    "$BUILD/velmora-save" encrypt - "$tmp/shop/com.velmora.game.gmdat.x"
printf '440 press ads.close\n450 press menu.shop\n560 press shop.info\n' > "$tmp/shop.txt"
run --seed 1 --frames 601 --data-dir "$tmp/shop" --script "$tmp/shop.txt" \
    --screenshot 550:"$OUT/shop.png" --screenshot 600:"$OUT/shop-info.png"

# The settings panel of a player who has done some of the tutorials.
mkdir -p "$tmp/settings"
printf 'tutorials="11100000"\nradar_on=1\n' | "$BUILD/velmora-save" encrypt - "$tmp/settings/com.velmora.game.gmdat.x"
printf '440 press ads.close\n450 press menu.settings\n' > "$tmp/settings.txt"
run --seed 1 --frames 511 --data-dir "$tmp/settings" --script "$tmp/settings.txt" --screenshot 510:"$OUT/settings.png"

ls "$OUT"/menu*.png "$OUT"/shop*.png "$OUT"/settings.png
