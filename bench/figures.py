#!/usr/bin/env python3
"""Whole-process figures of KESTRANE, each against a reference measured in the
same run. Prints one table; see bench/run."""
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
MIN = os.path.abspath(os.path.join(BUILD, "min_frame"))
CELLS = os.path.abspath(os.path.join(BUILD, "cell_bytes"))
PEAK = os.path.abspath(os.path.join(BUILD, "peak_rss"))
RUNS = int(os.environ.get("BENCH_RUNS", "5"))

def record(ref, lines):
    """A 441-byte PAK record."""
    out = ref[:15].ljust(15)
    for i in range(6):
        text = lines[i] if i < len(lines) else ""
        out += "\\" + text[:70].ljust(70)
    return out.encode("cp437")


def uniform_pak(n):
    """n cards of the same shape, so any draw costs the same bytes."""
    return b"".join(record(f"CARD {i + 1:03d}", [f"Line {k} of card {i + 1:03d} " * 3 for k in range(1, 7)])
                    for i in range(n))


def workdir(files=None):
    d = tempfile.mkdtemp(prefix="kestrane-bench-")
    for name, data in (files or {}).items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    # A fixture still dirty in the page cache would make the program's first
    # sync pay for writing it.
    os.sync()
    return d


def to_menu(s):
    s.wait_for(b"Continue")
    s.settle(0.2)
    s.send(b" ")
    s.wait_for(MENU)
    s.settle(0.2)


MENU = b"EXIT KESTRANE"


def drill(s, cards=20, grade=lambda i: b"1"):
    """From the main menu, a whole drill of BENCH.PAK's cards, back to the
    main menu; `grade` gives the key that grades card i."""
    s.send(b"1")
    s.wait_for(b"Memory PAK")
    s.settle(0.1)
    s.send(b"BENCH.PAK\r")
    s.wait_for(b"REFERENCE")
    s.settle(0.1)
    s.send(b"1")
    for i in range(cards):
        s.wait_for(b"ANSWER")
        s.settle(0.05)
        s.send(b" ")
        s.wait_for(b"CORRECT")
        s.settle(0.05)
        s.send(grade(i))
    s.wait_for(b"quizzed")
    s.settle(0.1)
    s.send(b" ")
    s.wait_for(MENU)
    s.settle(0.1)


def drill_peak(d, env=None, grade=lambda i: b"1"):
    """Peak memory (KiB) of a whole drill of 20 cards, start to exit; `grade`
    gives the key that grades card i."""
    s = Session([BIN], d, env=env)
    to_menu(s)
    drill(s, grade=grade)
    peak = s.peak_kib()
    s.send(b"7")
    s.finish()
    return peak


def leave(s):
    """Ends the program; returns its peak resident memory in KiB."""
    peak = s.peak_kib()
    s.send(b"\x03")
    s.finish()
    return peak


def median(xs):
    return statistics.median(xs)


# 1. CPU while waiting at the main menu.
def idle_cpu():
    d = workdir()
    s = Session([BIN], d)
    to_menu(s)
    time.sleep(0.5)
    before, t0 = s.cpu_seconds(), time.monotonic()
    time.sleep(10)
    cpu, wall = s.cpu_seconds() - before, time.monotonic() - t0
    leave(s)
    shutil.rmtree(d)
    ratio = cpu / wall
    row("CPU while waiting 10 s at the main menu", f"{cpu * 1000:.0f} ms", f"{wall:.1f} s wall",
        f"{ratio * 100:.3f} %", "< 0.1 %", ratio < 0.001)


# 2. Bytes for a refused key at the menu.
def refused_key_bytes():
    d = workdir()
    s = Session([BIN], d)
    to_menu(s)
    n = median([s.bytes_for(b"x") for _ in range(5)])
    leave(s)
    shutil.rmtree(d)
    row("bytes for a refused key at the menu", f"{n} B", "1 B (BEL)", f"{n / 1:.2f} x", "<= 1 x", n <= 1)


# 3. Bytes for one drill card cycle against the changed cells.
def drill_cycle_bytes():
    d = workdir({"BENCH.PAK": uniform_pak(20)})
    s = Session([BIN], d)
    to_menu(s)
    s.send(b"1")
    s.wait_for(b"Memory PAK")
    s.settle(0.2)
    s.send(b"BENCH.PAK\r")
    s.wait_for(b"REFERENCE")
    s.settle(0.2)
    s.send(b"1")
    s.wait_for(b"ANSWER")
    s.settle(0.3)
    sizes = []
    for _ in range(5):
        a = s.bytes_for(b" ")
        b = s.bytes_for(b"1")
        sizes.append(a + b)
    leave(s)
    shutil.rmtree(d)
    real = median(sizes)
    ref = int(subprocess.check_output([CELLS]).decode().split()[0])
    ratio = real / ref
    row("bytes for one drill card cycle", f"{real} B", f"{ref} B changed cells", f"{ratio:.2f} x",
        "<= 1.5 x", ratio <= 1.5)


# 4 and 5. Start to first full frame; peak memory of a whole drill.
def first_frame(argv, cwd, needle):
    s = Session(argv, cwd)
    t = s.wait_for(needle) - s.started
    s.settle(0.1)
    s.send(b" ")
    if argv[0] == BIN:
        s.wait_for(MENU)
        leave(s)
    else:
        s.finish()
    return t


def start_and_memory():
    d = workdir({"BENCH.PAK": uniform_pak(20)})
    ours, ref = [], []
    for _ in range(RUNS):
        ours.append(first_frame([BIN], d, b"Continue"))
        ref.append(first_frame([MIN], d, b"Continue"))
    o, r = median(ours), median(ref)
    row("start to first full frame", f"{o * 1000:.1f} ms", f"{r * 1000:.1f} ms minimal ncurses",
        f"{o / r:.2f} x", "<= 2 x", o / r <= 2)
    ours_rss = drill_peak(d)
    m = Session([MIN], d)
    m.wait_for(b"Continue")
    m.settle(0.1)
    ref_rss = m.peak_kib()
    m.send(b" ")
    m.finish()
    shutil.rmtree(d)
    ratio = ours_rss / ref_rss
    row("peak memory of a whole drill", f"{ours_rss / 1024:.1f} MiB", f"{ref_rss / 1024:.1f} MiB minimal ncurses",
        f"{ratio:.2f} x", "<= 1.5 x", ratio <= 1.5)


def score_line(i):
    return f'"12-{1 + i % 28:02d}-2026","14:{i % 60:02d}:00","WORD","R--V",25,{i % 101}\r\n'


# 6. Score review of a 1,000,000-line log against a 100-line one.
def review(lines):
    log = "".join(score_line(i) for i in range(lines)).encode()
    d = workdir({"SCORE.DAT": log})
    times, rss = [], []
    for _ in range(RUNS):
        s = Session([BIN], d)
        to_menu(s)
        t0 = time.monotonic()
        s.send(b"5")
        t1 = s.wait_for(b"For Menu")
        s.settle(0.05)
        times.append(t1 - t0)
        rss.append(leave(s))
    shutil.rmtree(d)
    return median(times), median(rss)


def score_review():
    big_t, big_m = review(1_000_000)
    small_t, small_m = review(100)
    row("score review, 1,000,000-line log: time", f"{big_t * 1000:.1f} ms", f"{small_t * 1000:.1f} ms (100 lines)",
        f"{big_t / small_t:.2f} x", "< 2 x", big_t / small_t < 2)
    row("score review, 1,000,000-line log: peak memory", f"{big_m / 1024:.1f} MiB",
        f"{small_m / 1024:.1f} MiB (100 lines)", f"{big_m / small_m:.2f} x", "< 2 x", big_m / small_m < 2)


# The terminal bytes of a printout, and kestrane scores of a long log.
def printout_bytes(cards):
    """Terminal bytes from the PAK name's Enter to the menu, printing `cards` cards to a file."""
    d = workdir({"P.PAK": uniform_pak(cards)})
    s = Session([BIN], d, env={"KESTRANE_PRINTER": os.path.join(d, "printer.out")})
    try:
        to_menu(s)
        s.send(b"3")
        s.wait_for(b"paper?")
        s.settle(0.1)
        s.send(b"Y")
        s.wait_for(b"WORD.PAK")
        n = s.bytes_for(b"P.PAK\r")
        leave(s)
    finally:
        shutil.rmtree(d)
    return n


def printout_terminal_bytes():
    """A present before every printer line adds no byte where nothing changed."""
    small, big = printout_bytes(1), printout_bytes(120)
    row("terminal bytes of a 120-card printout", f"{big} B", f"{small} B (1 card)",
        f"{big / small:.2f} x", "<= 1.1 x", big <= 1.1 * small)


def command_peak(argv):
    """Peak resident memory (KiB) and wall time of one command, through peak_rss."""
    out = subprocess.run([PEAK, *argv], stdout=subprocess.PIPE, check=True, text=True).stdout
    kib, seconds = out.split()
    return int(kib), float(seconds)


def scores_command():
    """kestrane scores of a 1 MB and a 1 GB log: the peak must not grow with the log."""
    d = workdir()
    block = "".join(score_line(i) for i in range(20000)).encode()
    mib = 1 << 20
    for name, size in (("SMALL.DAT", mib), ("BIG.DAT", 1024 * mib)):
        with open(os.path.join(d, name), "wb") as f:
            written = 0
            while written < size:
                chunk = block[: size - written]
                f.write(chunk)
                written += len(chunk)
    for mode in ([], ["--csv"], ["--chart"]):
        small_m, _ = command_peak([BIN, "scores", *mode, os.path.join(d, "SMALL.DAT")])
        big_m, big_t = command_peak([BIN, "scores", *mode, os.path.join(d, "BIG.DAT")])
        label = " ".join(["scores", *mode])
        row(f"{label}, 1 GiB log: peak memory", f"{big_m / 1024:.1f} MiB",
            f"{small_m / 1024:.1f} MiB (1 MiB log)", f"{big_m / small_m:.2f} x", "< 2 x",
            big_m < 2 * small_m)
        row(f"{label}, 1 GiB log: time", f"{big_t:.1f} s", "-", "-", "report only", True)
    shutil.rmtree(d)


# 7. Browse a 100,000-record PAK to card 1, and add one card by card entry.
def editor_run(action):
    """Runs `action` in the edit menu on a 100,000-record PAK and on a
    3-record one, in turn, so both see the same machine."""
    dirs = {n: workdir({"BIG.PAK": uniform_pak(1) * n}) for n in (100_000, 3)}
    times = {n: [] for n in dirs}
    rss = {n: [] for n in dirs}
    # These times are near the pty's own latency: more runs steady the median.
    for _ in range(max(RUNS, 15)):
        for n, d in dirs.items():
            s = Session([BIN], d)
            to_menu(s)
            s.send(b"4")
            s.wait_for(b"E D I T")
            s.settle(0.1)
            times[n].append(action(s))
            s.send(b"4")  # back to the main menu, then leave
            s.wait_for(MENU)
            s.settle(0.1)
            rss[n].append(leave(s))
    for d in dirs.values():
        shutil.rmtree(d)
    return ((median(times[100_000]), median(rss[100_000])), (median(times[3]), median(rss[3])))


def browse(s):
    s.send(b"3")
    s.wait_for(b"review")
    s.settle(0.1)
    t0 = time.monotonic()
    s.send(b"BIG.PAK\r")
    t1 = s.wait_for(b"VERSE 1")
    s.settle(0.1)
    s.send(b"\x1b")
    s.wait_for(b"E D I T")
    s.settle(0.1)
    return t1 - t0


def add_card(s):
    s.send(b"2")
    s.wait_for(b"create")
    s.settle(0.1)
    s.send(b"BIG.PAK\r")
    s.wait_for(b"Reference")
    s.settle(0.1)
    s.send(b"JOHN 3:16\r" + b"\r" * 6)
    s.wait_for(b"correct")
    s.settle(0.1)
    t0 = time.monotonic()
    s.send(b"Y")
    t1 = s.wait_for(b"More")
    s.settle(0.1)
    s.send(b"N")
    s.wait_for(b"E D I T")
    s.settle(0.1)
    return t1 - t0


def editor_figures():
    for name, action in (("browse to card 1", browse), ("one card added", add_card)):
        (big_t, big_m), (small_t, small_m) = editor_run(action)
        row(f"{name}, 100,000-record PAK: time", f"{big_t * 1000:.1f} ms", f"{small_t * 1000:.1f} ms (3 records)",
            f"{big_t / small_t:.2f} x", "< 2 x", big_t / small_t < 2)
        row(f"{name}, 100,000-record PAK: peak memory", f"{big_m / 1024:.1f} MiB",
            f"{small_m / 1024:.1f} MiB (3 records)", f"{big_m / small_m:.2f} x", "< 2 x", big_m / small_m < 2)


# 8. Loading a 120-card PAK, against cat of the same bytes (report only).
def load_pak():
    d = workdir({"FULL.PAK": uniform_pak(120)})
    ours, ref = [], []
    for _ in range(RUNS):
        s = Session([BIN], d)
        to_menu(s)
        s.send(b"1")
        s.wait_for(b"Memory PAK")
        s.settle(0.1)
        t0 = time.monotonic()
        s.send(b"FULL.PAK\r")
        ours.append(s.wait_for(b"REFERENCE") - t0)
        s.settle(0.05)
        leave(s)
        t0 = time.monotonic()
        subprocess.run(["cat", os.path.join(d, "FULL.PAK")], stdout=subprocess.DEVNULL, check=True)
        ref.append(time.monotonic() - t0)
    shutil.rmtree(d)
    o, r = median(ours), median(ref)
    row("loading a 120-card PAK (to the direction screen)", f"{o * 1000:.1f} ms",
        f"{r * 1000:.1f} ms cat of 52,920 bytes", f"{o / r:.2f} x", "report only", True)


# Typed study loads the text module (ICU) but never the Bible one (SWORD):
# its first frame against plain study's, which loads no module.
def study_first_frame():
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "PSALM23.PAK")
    with open(sample, "rb") as f:
        d = workdir({"PSALM23.PAK": f.read()})
    typed, plain, typed_rss, plain_rss = [], [], [], []
    for _ in range(RUNS):
        for argv, needle, times, rss in (
                ([BIN, "study", "--type", "PSALM23.PAK"], b"FIRST LETTER", typed, typed_rss),
                ([BIN, "study", "PSALM23.PAK"], b"ANSWER", plain, plain_rss)):
            s = Session(argv, d)
            times.append(s.wait_for(needle) - s.started)
            s.settle(0.1)
            rss.append(s.peak_kib())
            s.send(b"\x1b")
            s.wait_for(b"E N D E D")
            s.settle(0.05)
            s.send(b" ")
            s.finish()
    shutil.rmtree(d)
    t, p = median(typed), median(plain)
    row("study --type to its first frame (text module, no SWORD)", f"{t * 1000:.1f} ms",
        f"{p * 1000:.1f} ms, plain study (no module)", f"{t / p:.2f} x", "<= 1.5 x", t / p <= 1.5)
    tm, pm = median(typed_rss), median(plain_rss)
    row("study --type: peak memory at its first frame", f"{tm / 1024:.1f} MiB",
        f"{pm / 1024:.1f} MiB, plain study", f"{tm / pm:.2f} x", "report only", True)


def main():
    steps = [idle_cpu, refused_key_bytes, drill_cycle_bytes, start_and_memory, study_first_frame,
             score_review,
             editor_figures, load_pak, printout_terminal_bytes, scores_command]
    only = os.environ.get("BENCH_ONLY")
    run_steps([step for step in steps if not only or step.__name__ in only.split(",")])
    ok = print_table()
    print(f"\n{os.cpu_count()} cores, {time.strftime('%Y-%m-%d')}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
