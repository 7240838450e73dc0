#!/usr/bin/env bash
# kestrane due over a long REVIEW.DAT, against wc -l of the same file in the
# same run (farm-bench pairs the runs), and its peak memory for logs of
# different lengths over the same cards and for more cards over one length.
# usage: bench/due.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-release}")/kestrane
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
make_log() {  # DIR LINES VERSES [--stamped | --merged]
  python3 bench/review_log.py "$@"
}
echo "== kestrane due: 1,000,000 lines over 1,000 verses (2,000 cards), against wc -l"
make_log "$WORK/a" 1000000 1000
(cd "$WORK/a" && farm-bench -n 9 --vs "wc -l REVIEW.DAT" -- "$BIN" due | grep -E "farm-bench|wall|cpu s|peak")
echo
echo "== peak memory: the same 2,000 cards over 3,000,000 lines, and 10,000 verses (20,000 cards) over 1,000,000 lines"
make_log "$WORK/b" 3000000 1000
(cd "$WORK/b" && farm-bench -n 5 -- "$BIN" due | grep -E "wall|peak")
rm -rf "$WORK/b"
make_log "$WORK/c" 1000000 10000
(cd "$WORK/c" && farm-bench -n 5 -- "$BIN" due | grep -E "wall|peak")
echo
echo "== the same 1,000,000 lines stamped by one device (replayed in the file's order) against unstamped,"
echo "   each replayed whole (no snapshot); then two devices' lines out of order (sorted) against unstamped"
make_log "$WORK/s" 1000000 1000 --stamped
make_log "$WORK/m" 1000000 1000 --merged
(cd "$WORK" && farm-bench -n 5 --vs "sh -c 'cd a && rm -f .REVIEW.DAT.snapshot; exec $BIN due'" -- \
  sh -c "cd s && rm -f .REVIEW.DAT.snapshot; exec $BIN due" | grep -E "wall|peak")
(cd "$WORK" && farm-bench -n 5 --vs "sh -c 'cd a && exec $BIN due'" -- \
  sh -c "cd m && exec $BIN due" | grep -E "wall|peak")
