#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over our sources: every
# file of the build's compile database (compile_commands.json) that lives in
# the source tree, not in a build tree. Prints each finding once (a header's
# findings come from every file that includes it) and a count per check and
# folder. Fails when a check that is an error (the bug-prone ones) fires.
set -euo pipefail
BUILD=${1:-build}
JOBS=${JOBS:-$(nproc)}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ABS=$(cd "$BUILD" && pwd)
LOG="$BUILD_ABS/lint.log"
FINDINGS="$BUILD_ABS/lint-findings.txt"

# Files below the source root, but not in build*/ or out/.
root_pattern=$(printf '%s' "$ROOT" | sed 's/[.[\*^$()+?{|]/\\&/g')
status=0
run-clang-tidy -p "$BUILD_ABS" -quiet -j "$JOBS" -extra-arg=-Wno-unknown-warning-option \
  "^$root_pattern/(?!build|out/)" > "$LOG" 2>&1 || status=$?

# One line per finding, with headers named by their place in the source tree
# rather than by the layer's include root they were reached through.
sed -E 's/\x1b\[[0-9;]*m//g' "$LOG" | grep -E '^/[^ ]+:[0-9]+:[0-9]+: (warning|error): ' \
  | sed -E "s#^$BUILD_ABS/include/[^/]+/#$ROOT/#; s#^$root_pattern/##" \
  | sort -u > "$FINDINGS" || true
cat "$FINDINGS"
echo
echo "lint: findings per check and folder ($FINDINGS, full output in $LOG):"
sed -E 's#^([^/]+)/.*\[([^]]+)\]$#  \2 \1#' "$FINDINGS" | sort | uniq -c | sort -rn || true
if [ "$status" -ne 0 ]; then
  echo "lint: failed (see the errors above, or $LOG when there are none)"
fi
exit "$status"
