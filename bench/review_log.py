#!/usr/bin/env python3
"""Writes a study directory for the `kestrane due` benchmark: BENCH.PAK with
VERSES verses and a REVIEW.DAT of LINES grades spread over those cards (both
ways), in time order, ending yesterday.

usage: review_log.py DIR LINES VERSES"""
import datetime
import os
import random
import sys

out, lines, verses = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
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
    for i in range(lines):
        t += step
        v = rng.randrange(1, verses + 1)
        way = "R--V" if rng.random() < 0.5 else "V--R"
        chunk.append('"%s","%s","BENCH.PAK","BENCH %d","%s","%s",%d\r\n' % (
            t.strftime("%Y-%m-%d"), t.strftime("%H:%M:%S"), v, way, rng.choice(grades),
            rng.randrange(2, 40)))
        if len(chunk) == 10000:
            log.write("".join(chunk))
            chunk = []
    log.write("".join(chunk))
