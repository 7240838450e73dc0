#!/usr/bin/env python3
"""kestrane optimize against the reference optimiser, in one run.

A simulated history of about 200,000 reviews (written by the reference's
generator, tools/fsrs-optimizer) is fitted by `kestrane optimize` (reading
REVIEW.DAT, the time-ordered split's fit, both scorings and the refit on
all) and by the reference's computeParameters (one fit of the same reviews,
already in memory), each three times, alternating; the medians are compared.
Peak memory is measured on the same cards with a quarter of their reviews
and with all of them: what a review adds against what its line in the log
takes.

  bench/optimize.py BUILD_DIR
"""
import os
import statistics
import subprocess
import sys
import tempfile
from datetime import date, timedelta

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "tools", "fsrs-optimizer")
GRADES = {1: "again", 2: "hard", 3: "good", 4: "easy"}


def write_log(lines, path):
    start = date(2025, 1, 1)
    with open(path, "w", newline="") as out:
        for card, day, grade in lines:
            d = (start + timedelta(days=day)).isoformat()
            out.write(f'"{d}","09:00:00","SIM.PAK","REF {card}","R--V","{GRADES[grade]}",5\r\n')


def peak(build, cwd):
    """Peak resident KiB and seconds of one kestrane optimize in `cwd`."""
    out = subprocess.run(
        [os.path.join(build, "peak_rss"), os.path.join(build, "kestrane"), "optimize"],
        cwd=cwd, check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), float(out[1])


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release")
    subprocess.run([os.path.join(ROOT, "tools", "install-deps"), "--npm", TOOL], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        history = os.path.join(tmp, "history.tsv")
        subprocess.run(["node", "generate.mjs", "--bench", "200000", history], cwd=TOOL,
                       check=True, capture_output=True)
        lines = [tuple(map(int, l.split())) for l in open(history)]
        full = os.path.join(tmp, "full")
        os.mkdir(full)
        # Each run appends its parameters line: a fresh copy of the log per run.
        write_log(lines, os.path.join(tmp, "full.dat"))
        ours, theirs, memory = [], [], []
        for _ in range(3):
            with open(os.path.join(tmp, "full.dat"), "rb") as f:
                data = f.read()
            with open(os.path.join(full, "REVIEW.DAT"), "wb") as f:
                f.write(data)
            kib, seconds = peak(build, full)
            ours.append(seconds)
            memory.append(kib)
            out = subprocess.run(["node", "generate.mjs", "--fit", history], cwd=TOOL,
                                 check=True, capture_output=True, text=True).stdout.split()
            theirs.append(float(out[1]))
        # The same cards, a quarter of each card's reviews.
        by_card = {}
        for card, day, grade in lines:
            by_card.setdefault(card, []).append((card, day, grade))
        quarter = [r for rs in by_card.values() for r in rs[:max(2, len(rs) // 4)]]
        part = os.path.join(tmp, "quarter")
        os.mkdir(part)
        write_log(quarter, os.path.join(part, "REVIEW.DAT"))
        kib_quarter, _ = peak(build, part)
        log_bytes = os.path.getsize(os.path.join(tmp, "full.dat"))

    ours_m, theirs_m = statistics.median(ours), statistics.median(theirs)
    kib_full = statistics.median(memory)
    per_review = (kib_full - kib_quarter) * 1024 / (len(lines) - len(quarter))
    print(f"== optimize: {len(lines)} reviews of {len(by_card)} cards")
    print(f"kestrane optimize (read, split fit, scoring, refit)  {ours_m:7.3f} s")
    print(f"reference computeParameters (one fit, in memory)     {theirs_m:7.3f} s")
    print(f"ratio kestrane / reference                           {ours_m / theirs_m:7.2f}")
    print(f"peak memory, {len(quarter)} reviews                      {kib_quarter:7d} KiB")
    print(f"peak memory, {len(lines)} reviews                      {kib_full:7.0f} KiB")
    print(f"memory a review adds                                 {per_review:7.1f} bytes"
          f" (its log line: {log_bytes / len(lines):.1f} bytes)")
    return 0 if ours_m <= 2 * theirs_m else 1


if __name__ == "__main__":
    sys.exit(main())
