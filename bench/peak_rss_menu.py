#!/usr/bin/env python3
"""peak_rss_menu.py PROGRAM [PROGRAM ...]: the peak resident memory of each
80 x 25 program at its main menu and after a whole drill of 20 cards, the
programs taken in turn (A B A B ...) so that a drift of the machine falls on
every one alike, with the minimal ncurses program of bench/ as the reference.
For comparing two builds of the program side by side in one run:

    bench/peak_rss_menu.py build-old/kestrane build-release/kestrane

The resident figure counts the program's file pages the kernel maps around
each one touched, so it depends on how those pages came into the page
cache: a file the linker has just written is cached otherwise than one
read from disk. So each program's cached pages are dropped first (only
those no process maps) and one round, not counted, reads them in alike.

BENCH_RUNS (default 5) rounds; medians are printed, in KiB and as a ratio
to the minimal program's."""
import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.dirname(__file__))
from figures import drill, leave, to_menu, uniform_pak, workdir  # noqa: E402
from ptyrun import Session  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "5"))


def at_menu(program, d):
    s = Session([program], d)
    to_menu(s)
    return leave(s)


def after_drill(program, d):
    s = Session([program], d)
    to_menu(s)
    drill(s)
    return leave(s)


def minimal(program, d):
    s = Session([program], d)
    s.wait_for(b"Continue")
    s.settle(0.1)
    peak = s.peak_kib()
    s.send(b" ")
    s.finish()
    return peak


def main():
    programs = [os.path.abspath(p) for p in sys.argv[1:]]
    if not programs:
        sys.exit(__doc__)
    reference = os.path.join(os.path.dirname(programs[-1]), "min_frame")
    for p in programs + [reference]:
        fd = os.open(p, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
    d = workdir({"BENCH.PAK": uniform_pak(20)})
    for p in programs:
        after_drill(p, d)
    minimal(reference, d)
    menu = {p: [] for p in programs}
    drill = {p: [] for p in programs}
    ref = []
    try:
        for _ in range(RUNS):
            for p in programs:
                menu[p].append(at_menu(p, d))
                drill[p].append(after_drill(p, d))
            ref.append(minimal(reference, d))
    finally:
        shutil.rmtree(d)
    r = statistics.median(ref)
    print(f"minimal ncurses program: {r:.0f} KiB ({r / 1024:.2f} MiB), {RUNS} runs")
    print(f"{'program':<40} {'main menu':>22} {'whole drill':>22}")
    for p in programs:
        m, w = statistics.median(menu[p]), statistics.median(drill[p])
        print(f"{os.path.relpath(p):<40} {m:8.0f} KiB {m / r:5.2f} x    {w:8.0f} KiB {w / r:5.2f} x")


if __name__ == "__main__":
    main()
