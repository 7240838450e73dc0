#!/usr/bin/env python3
"""Writes the study directory of a long-time user, for the figures of `due`,
`progress` and `study` on a large collection: VERSES verses in PAKS PAKs
(B001.PAK ...), each studied both ways, and a REVIEW.DAT of GRADES grades
over DAYS days ending yesterday. Verses are taken up one after the other over
the first four fifths of the span; each card is reviewed on its due day or a
little late, and whether it was recalled is drawn from the forgetting curve
R = (1 + 19/81 * t / S) ** -0.5 of its stability S, which grows with each
recall and falls after a lapse. The same arguments always write the same
bytes (a seeded generator; the dates count back from END, default
yesterday).

usage: collection.py DIR [--verses 25000] [--paks 209] [--grades 1000000]
                         [--days 2337] [--end YYYY-MM-DD]"""
import argparse
import datetime
import heapq
import math
import os
import random

BOOKS = ["Gen", "Ex", "Lev", "Num", "Deut", "Josh", "Judg", "Ruth", "1 Sam", "2 Sam", "1 Kgs",
         "2 Kgs", "Ps", "Prov", "Eccl", "Isa", "Jer", "Ezek", "Dan", "Hos", "Matt", "Mark",
         "Luke", "John", "Acts", "Rom", "1 Cor", "2 Cor", "Gal", "Eph", "Phil", "Col", "Heb",
         "Jas", "1 Pet", "1 John", "Rev"]
WORDS = ("and the lord said unto him blessed is the man that walketh not in counsel of ungodly "
         "for god so loved world he gave his only begotten son whosoever believeth should not "
         "perish but have everlasting life").split()


def record(ref, text):
    """A 441-byte PAK record: the reference, then six lines of 70."""
    lines, line = [], ""
    for w in text.split():
        if len(line) + len(w) + 1 > 70:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w).strip()
    lines.append(line)
    out = ref[:15].ljust(15)
    for i in range(6):
        out += "\\" + (lines[i] if i < len(lines) else "")[:70].ljust(70)
    return out.encode("ascii")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("dir")
    ap.add_argument("--verses", type=int, default=25000)
    ap.add_argument("--paks", type=int, default=209)
    ap.add_argument("--grades", type=int, default=1000000)
    ap.add_argument("--days", type=int, default=2337)  # 6.4 years
    ap.add_argument("--end", default=None)
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    rng = random.Random(24)

    # The PAKs: verse k of the collection in PAK k * paks // verses.
    cards = []  # (pak, reference)
    per_pak = [[] for _ in range(a.paks)]
    for k in range(a.verses):
        p = k * a.paks // a.verses
        book = BOOKS[p % len(BOOKS)]
        n = len(per_pak[p])
        ref = f"{book} {p // len(BOOKS) + 1 + n // 40}:{n % 40 + 1}"
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(12, 60)))
        per_pak[p].append(record(ref, text))
        cards.append((f"B{p + 1:03d}.PAK", ref))
    for p, records in enumerate(per_pak):
        with open(os.path.join(a.dir, f"B{p + 1:03d}.PAK"), "wb") as f:
            f.write(b"".join(records))

    # The grades: a heap of (due minute, card, way, stability), each review
    # scheduling the next, until GRADES are given or the span ends.
    end = (datetime.date.fromisoformat(a.end) if a.end else
           datetime.date.today() - datetime.timedelta(days=1))
    first = end - datetime.timedelta(days=a.days - 1)
    taken_over = a.days * 4 // 5
    heap = []
    for k in range(a.verses):
        day = k * taken_over // a.verses
        minute = day * 1440 + 19 * 60 + rng.randrange(180)
        heap.append((minute, k, 0, 0.0, day))
        heap.append((minute + 1, k, 1, 0.0, day))
    heapq.heapify(heap)
    limit = a.days * 1440
    dates = [(first + datetime.timedelta(days=d)).isoformat() for d in range(a.days)]
    ways = ("R--V", "V--R")
    out = []
    random_ = rng.random
    while heap and len(out) < a.grades:
        minute, k, w, s, last = heapq.heappop(heap)
        if minute >= limit:
            break
        day = minute // 1440
        if s == 0.0:  # a new card
            grade = "good" if random_() < 0.8 else "again"
            s = 2.3 if grade == "good" else 0.4
        else:
            r = (1 + 19 / 81 * (day - last) / s) ** -0.5
            if random_() < r:
                u = random_()
                grade = "hard" if u < 0.15 else "easy" if u > 0.9 else "good"
                s *= {"hard": 1.1, "good": 1.68, "easy": 2.4}[grade]
            else:
                grade = "again"
                s = max(0.4, s * 0.25)
        pak, ref = cards[k]
        sec = minute % 1440
        out.append((day, '","%02d:%02d:%02d","%s","%s","%s","%s",%d\r\n' % (
            sec // 60, sec % 60, rng.randrange(60), pak, ref, ways[w], grade,
            rng.randrange(2, 40))))
        interval = max(1, round(s))
        late = 0 if random_() < 0.7 else rng.randrange(1, 4)
        next_day = day + interval + late
        heapq.heappush(heap, (next_day * 1440 + 19 * 60 + rng.randrange(180), k, w, s, day))
    # The last grade given yesterday (END), however early the count was reached.
    shift = a.days - 1 - out[-1][0]
    with open(os.path.join(a.dir, "REVIEW.DAT"), "w", newline="") as log:
        for i in range(0, len(out), 50000):
            log.write("".join('"' + dates[d + shift] + rest for d, rest in out[i:i + 50000]))
    print(f"{a.verses} verses in {a.paks} PAKs, {len(out)} grades, "
          f"{dates[out[0][0] + shift]} to {dates[-1]}")


if __name__ == "__main__":
    main()
