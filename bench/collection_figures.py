#!/usr/bin/env python3
"""Whole-process figures of `due`, `progress` and `study` on a long-time
user's collection (see collection.py: 25,000 verses in 209 PAKs, both ways,
1,000,000 grades), and of importing a 1,000,000-line TSV, each against its
reference measured in the same run, the two taken in turn. The collection is
written once into the build directory and kept while the generator is
unchanged. See bench/run."""
import datetime
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from figure_table import print_table, row, run_steps  # noqa: E402
from ptyrun import Session  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-release"
BIN = os.path.abspath(os.path.join(BUILD, "kestrane"))
RUNS = int(os.environ.get("BENCH_RUNS", "7"))
HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, cwd):
    """Wall seconds and peak resident KiB of one whole process."""
    t0 = time.monotonic()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, cwd=cwd, stdout=null, stderr=null, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    return time.monotonic() - t0, usage.ru_maxrss


PEAK = os.path.abspath(os.path.join(BUILD, "peak_rss"))


def peak_kib(argv, cwd):
    """Peak resident KiB of one run, through peak_rss when built: a child of
    this Python counts the memory it shares with it until it execs."""
    if not os.path.exists(PEAK):
        return run(argv, cwd)[1]
    program = shutil.which(argv[0]) or argv[0]
    out = subprocess.run([PEAK, program] + argv[1:], cwd=cwd, capture_output=True, text=True,
                         check=True)
    return int(out.stdout.split()[0])


def paired(ours, theirs, cwd, runs=RUNS):
    """Medians of the two commands run in turn, after one run of each not
    counted, and the peak memory of ours."""
    run(ours, cwd)
    run(theirs, cwd)
    a, b = [], []
    for _ in range(runs):
        a.append(run(ours, cwd)[0])
        b.append(run(theirs, cwd)[0])
    peak = statistics.median(peak_kib(ours, cwd) for _ in range(3))
    return statistics.median(a), statistics.median(b), peak


def collection():
    """The generated collection, made when missing or when collection.py changed."""
    with open(os.path.join(HERE, "collection.py"), "rb") as f:
        # The log ends yesterday: made anew each day.
        stamp = hashlib.sha256(f.read() + str(datetime.date.today()).encode()).hexdigest()[:12]
    d = os.path.abspath(os.path.join(BUILD, f"bench-collection-{stamp}"))
    if not os.path.exists(os.path.join(d, "done")):
        for old in os.listdir(BUILD):
            if old.startswith("bench-collection-"):
                shutil.rmtree(os.path.join(BUILD, old), ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "collection.py"), d], check=True,
                       stdout=subprocess.DEVNULL)
        open(os.path.join(d, "done"), "w").close()
    return d


def directories():
    """A copy of the collection, and the same PAKs with no log."""
    src = collection()
    work = tempfile.mkdtemp(prefix="kestrane-bench-")
    full, empty = os.path.join(work, "full"), os.path.join(work, "empty")
    os.mkdir(full)
    os.mkdir(empty)
    paks = sorted(n for n in os.listdir(src) if n.endswith(".PAK"))
    for n in paks:
        shutil.copy(os.path.join(src, n), full)
        shutil.copy(os.path.join(src, n), empty)
    shutil.copy(os.path.join(src, "REVIEW.DAT"), full)
    os.sync()
    # A log changed in the last two seconds is hashed whole at every run
    # (its times cannot yet tell a later write from this one); the
    # collection stands for a log written a while ago.
    time.sleep(2.1)
    return work, full, empty, paks


STATE = {}


def setup():
    STATE["work"], STATE["full"], STATE["empty"], STATE["paks"] = directories()
    with open(os.path.join(STATE["full"], "REVIEW.DAT"), "rb") as f:
        STATE["lines"] = sum(1 for _ in f)


def due_and_progress():
    full, empty, paks = STATE["full"], STATE["empty"], STATE["paks"]
    wc = ["wc", "-l", "REVIEW.DAT"]
    for command in ("due", "progress"):
        o, r, kb = paired([BIN, command], wc, full)
        row(f"`{command}`, {len(paks)} PAKs, {STATE['lines']:,} grades", f"{o * 1000:.0f} ms, "
            f"{kb / 1024:.1f} MiB", f"{r * 1000:.1f} ms wc -l of the log", f"{o / r:.1f} x",
            "within 5 x", o <= 5 * r)
    o, r, kb = paired([BIN, "due"], ["cat"] + paks, empty)
    row(f"`due`, the same PAKs, no log", f"{o * 1000:.0f} ms, {kb / 1024:.1f} MiB",
        f"{r * 1000:.1f} ms cat of the PAKs", f"{o / r:.1f} x", "within 3 x", o <= 3 * r)
    STATE["due_kib"] = kb
    # Memory grows with the cards asked about: one PAK against all of them.
    one = [statistics.median(peak_kib([BIN, c, "B001.PAK"], full) for _ in range(3))
           for c in ("due", "progress")]
    every = [statistics.median(peak_kib([BIN, c], full) for _ in range(3))
             for c in ("due", "progress")]
    row("`due B001.PAK` / `progress B001.PAK`: peak memory, the same log",
        f"{one[0] / 1024:.1f} / {one[1] / 1024:.1f} MiB",
        f"{every[0] / 1024:.1f} / {every[1] / 1024:.1f} MiB, every PAK", "-", "report only", True)


def first_frame(cwd, pak):
    s = Session([BIN, "study", pak], cwd)
    t = s.wait_for(b"CARDS LEFT") - s.started
    peak = s.peak_kib()
    s.send(b"\x03")  # Ctrl-C leaves at once
    s.finish()
    return t, peak


def study_one_pak():
    full, empty = STATE["full"], STATE["empty"]
    first_frame(full, "B001.PAK")
    first_frame(empty, "B001.PAK")
    ours, ref, peaks = [], [], []
    for _ in range(RUNS):
        t, kb = first_frame(full, "B001.PAK")
        ours.append(t)
        peaks.append(kb)
        ref.append(first_frame(empty, "B001.PAK")[0])
    o, r = statistics.median(ours), statistics.median(ref)
    row("`study B001.PAK` first frame", f"{o * 1000:.1f} ms, {statistics.median(peaks) / 1024:.1f} MiB",
        f"{r * 1000:.1f} ms with no log", f"{o / r:.2f} x", "within 2 x", o <= 2 * r)


def first_run_after_a_change():
    """What a command pays once when the log no longer begins with the
    bytes its snapshot was made from: the whole log replayed."""
    full = STATE["full"]
    snap = os.path.join(full, ".REVIEW.DAT.snapshot")
    times = []
    for _ in range(3):
        if os.path.exists(snap):
            os.unlink(snap)
        times.append(run([BIN, "due"], full)[0])
    t = statistics.median(times)
    r = paired(["wc", "-l", "REVIEW.DAT"], ["true"], full, runs=3)[0]
    row("`due`, first run (no snapshot: the whole log replayed)", f"{t * 1000:.0f} ms",
        f"{r * 1000:.1f} ms wc -l of the log", f"{t / r:.1f} x", "report only", True)


def import_tsv():
    d = tempfile.mkdtemp(prefix="kestrane-bench-")
    src = os.path.join(d, "cards.tsv")
    with open(src, "w") as f:
        for i in range(1000000):
            f.write(f"Card {i}\tFor God so loved the world, that he gave his only begotten Son {i}\n")
    ours, ref = [], []
    for k in range(RUNS // 2 + 2):
        pak = os.path.join(d, "X.PAK")
        if os.path.exists(pak):
            os.unlink(pak)
        t = run([BIN, "import", src, "X.PAK"], d)[0]
        r = run(["cut", "-f2", src], d)[0]
        if k:  # the first of each, not counted
            ours.append(t)
            ref.append(r)
    shutil.rmtree(d)
    o, r = statistics.median(ours), statistics.median(ref)
    row("import of a 1,000,000-line TSV", f"{o * 1000:.0f} ms", f"{r * 1000:.0f} ms cut -f2",
        f"{o / r:.2f} x", "within 3 x", o <= 3 * r)


def main():
    steps = (setup, due_and_progress, study_one_pak, first_run_after_a_change, import_tsv)
    # Names after the build directory run only those rows: "import_tsv", say.
    chosen = [s for s in steps if s.__name__ in sys.argv[2:]]
    run_steps(chosen or steps, detail=60)
    if "work" in STATE:
        shutil.rmtree(STATE["work"], ignore_errors=True)
    return 0 if print_table() else 1


if __name__ == "__main__":
    sys.exit(main())
