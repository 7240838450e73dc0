#!/usr/bin/env python3
"""Writes a study directory for the `kestrane due` benchmark: BENCH.PAK with
VERSES verses and a REVIEW.DAT of LINES grades spread over those cards (both
ways), in time order, ending yesterday.

With --stamped, each grade carries its instant, this directory's device id
(DEVICE.DAT) and its sequence, as a device writes them: already in replay
order. With --merged, the grades are two devices' (this one's and a
partner's), each device's in order but their lines one block of each after
the other, as a sync leaves them: the replay has to sort them.

usage: review_log.py DIR LINES VERSES [--stamped | --merged]"""
import datetime
import os
import random
import sys

out, lines, verses = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
mode = sys.argv[4] if len(sys.argv) > 4 else ""
os.makedirs(out, exist_ok=True)
DEVICES = ["BENCHAAAAA", "BENCHBBBBB"]
if mode:
    with open(os.path.join(out, "DEVICE.DAT"), "w", newline="") as f:
        f.write(DEVICES[1] + "\r\n")
with open(os.path.join(out, "BENCH.PAK"), "wb") as pak:
    for v in range(1, verses + 1):
        ref = f"BENCH {v}".ljust(15)[:15]
        text = f"The words of bench verse {v}".ljust(70)
        pak.write((ref + ("\\" + text) + ("\\" + " " * 70) * 5).encode("ascii"))
rng = random.Random(18)
end = datetime.datetime.combine(datetime.date.today() - datetime.timedelta(days=1),
                                datetime.time(21, 0))
span = datetime.timedelta(days=3 * 365)
start = end - span
grades = ["good"] * 6 + ["again", "hard", "easy"]
step = span / lines
with open(os.path.join(out, "REVIEW.DAT"), "w", newline="") as log:
    t = start
    chunk = []
    pair = []
    for i in range(lines):
        t += step
        v = rng.randrange(1, verses + 1)
        way = "R--V" if rng.random() < 0.5 else "V--R"
        line = '"%s","%s","BENCH.PAK","BENCH %d","%s","%s",%d' % (
            t.strftime("%Y-%m-%d"), t.strftime("%H:%M:%S"), v, way, rng.choice(grades),
            rng.randrange(2, 40))
        if mode:
            # The local time above taken as UTC: only the order matters here.
            device = DEVICES[(i // 1000) % 2] if mode == "--merged" else DEVICES[1]
            line += ',"%s","%s",%d' % (t.strftime("%Y-%m-%dT%H:%M:%SZ"), device, i + 1)
        if mode == "--merged":
            # Each thousand of one device's lines after the next thousand of
            # the other's, later ones: as a sync appends a partner's lines.
            pair.append(line + "\r\n")
            if len(pair) == 2000:
                chunk += pair[1000:] + pair[:1000]
                pair = []
        else:
            chunk.append(line + "\r\n")
        if len(chunk) >= 10000:
            log.write("".join(chunk + pair))
            chunk = []
    log.write("".join(chunk + pair))
