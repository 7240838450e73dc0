#!/usr/bin/env bash
# kestrane sync taking in a partner's 100,000 new REVIEW.DAT lines, against
# cat appending the same file (farm-bench pairs the runs); then a sync with
# nothing new, against reading SYNC.DAT (the marks) with cat.
# usage: bench/sync.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-release}")/kestrane
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/here" "$WORK/shared/PARTNER234"
printf 'LOCALDEV22\r\n' >"$WORK/here/DEVICE.DAT"
python3 - "$WORK/shared/PARTNER234/REVIEW.DAT" <<'PY'
import sys
with open(sys.argv[1], "w", newline="") as f:
    for i in range(100000):
        day, sec = 1 + i // 2000 % 28, i % 86400
        f.write('"2026-11-%02d","%02d:%02d:%02d","WORD%d.PAK","JOHN %d:%d","R--V","good",9,'
                '"2026-11-%02dT%02d:%02d:%02dZ","PARTNER234",%d\r\n'
                % (day, sec // 3600, sec // 60 % 60, sec % 60, i % 7, i % 21, i % 40,
                   day, sec // 3600, sec // 60 % 60, sec % 60, i + 1))
PY
cd "$WORK/here"
echo "== kestrane sync: a partner's 100,000 new lines, against cat of them"
farm-bench -n 9 --vs "sh -c 'rm -f COPY; cat ../shared/PARTNER234/REVIEW.DAT >>COPY'" -- \
  sh -c "rm -f REVIEW.DAT SYNC.DAT; exec $BIN sync ../shared >/dev/null" | grep -E "farm-bench|wall|cpu s|peak"
echo
echo "== kestrane sync with nothing new, against cat of the marks"
"$BIN" sync ../shared >/dev/null
farm-bench -n 9 --vs "cat SYNC.DAT" -- "$BIN" sync ../shared | grep -E "farm-bench|wall|cpu s|peak"
