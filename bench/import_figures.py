#!/usr/bin/env python3
"""Whole-process figures of `kestrane import`, each against its reference in
the same run: peak memory for a short and a very long file, and a whole Bible
imported a chapter a PAK against SWORD's own diatheke writing out the same
module. Needs the Debian packages diatheke, libsword-utils and sword-text-kjv.
See bench/run."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from figure_table import print_table, row, run_steps  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-release"
BIN = os.path.abspath(os.path.join(BUILD, "kestrane"))
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
def run(argv, cwd):
    """Wall seconds and peak resident kilobytes of one whole process."""
    t0 = time.monotonic()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, cwd=cwd, stdout=null, stderr=null, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    return time.monotonic() - t0, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def cards_file(path, n):
    with open(path, "w") as f:
        for i in range(n):
            f.write(f"Card {i}\tFor God so loved the world, that he gave his only begotten Son {i}\n")


def import_memory():
    d = tempfile.mkdtemp(prefix="kestrane-bench-")
    peaks = {}
    for n in (1000, 1000000):
        src = os.path.join(d, f"cards{n}.txt")
        cards_file(src, n)
        got = []
        for _ in range(RUNS):
            pak = os.path.join(d, "X.PAK")
            if os.path.exists(pak):
                os.unlink(pak)
            _, kb, _ = run([BIN, "import", src, "X.PAK"], d)
            got.append(kb)
        peaks[n] = statistics.median(got)
    one_line = os.path.join(d, "one-line.txt")
    with open(one_line, "w") as f:
        # In pieces: a forked child's peak counts this process's memory too.
        f.write("Card 1\t")
        for _ in range(20):
            f.write("word " * (1 << 20))
        f.write("\nCard 2\tJesus wept.\n")
    got = []
    for _ in range(RUNS):
        pak = os.path.join(d, "X.PAK")
        if os.path.exists(pak):
            os.unlink(pak)
        got.append(run([BIN, "import", one_line, "X.PAK"], d)[1])
    peaks["line"] = statistics.median(got)
    shutil.rmtree(d)
    ratio = peaks[1000000] / peaks[1000]
    row("import peak memory, 1,000,000 lines", f"{peaks[1000000] / 1024:.1f} MiB",
        f"{peaks[1000] / 1024:.1f} MiB for 1,000 lines", f"{ratio:.2f} x", "under 2 x", ratio < 2)
    ratio = peaks["line"] / peaks[1000]
    row("import peak memory, one line of 100 MiB", f"{peaks['line'] / 1024:.1f} MiB",
        f"{peaks[1000] / 1024:.1f} MiB for 1,000 lines", f"{ratio:.2f} x", "under 2 x", ratio < 2)


def whole_bible():
    if not shutil.which("diatheke"):
        row("whole-Bible import", "error", "diatheke is not installed (Debian: diatheke)", "-", "-",
            False)
        return
    ours, theirs, dumps = [], [], []
    for _ in range(RUNS):
        d = tempfile.mkdtemp(prefix="kestrane-bench-")
        os.sync()
        t, _, code = run([BIN, "import", "--bible", "KJV", "--per-chapter", "Gen 1:1 - Rev 22:21"], d)
        paks = len([n for n in os.listdir(d) if n.endswith(".PAK")])
        shutil.rmtree(d)
        if paks != 1190:
            raise RuntimeError(f"{paks} PAKs written, exit {code}")
        ours.append(t)
        theirs.append(run(["diatheke", "-b", "engKJV2006eb", "-f", "plain", "-k", "Gen 1:1-Rev 22:21"], "/")[0])
        if shutil.which("mod2imp"):
            dumps.append(run(["mod2imp", "engKJV2006eb"], "/")[0])
    o, r = statistics.median(ours), statistics.median(theirs)
    row("whole KJV imported, a PAK a chapter (1,190 PAKs)", f"{o:.2f} s",
        f"{r:.2f} s diatheke -f plain of the same verses", f"{o / r:.2f} x", "at most 2 x", o <= 2 * r)
    if dumps:
        m = statistics.median(dumps)
        row("the same, against mod2imp's raw dump", f"{o:.2f} s", f"{m:.2f} s mod2imp (no rendering)",
            f"{o / m:.2f} x", "report only", True)


def html_bombs():
    """A one-card #html:true import whose field is an HTML bomb, against the
    same import of a plain HTML field: time and peak memory of the process."""
    d = tempfile.mkdtemp(prefix="kestrane-bench-")
    bombs = {
        "40,000 unclosed <b>": "<b>" * 40000 + "x",
        "150,000 unclosed <span>": "<span>" * 150000 + "y",
        "40,000 nested closed <div>": "<div>" * 40000 + "z" + "</div>" * 40000,
    }

    def measure(field):
        src = os.path.join(d, "field.txt")
        with open(src, "w") as f:
            f.write("#separator:tab\n#html:true\nJohn 11:35\t" + field + "\n")
        times, peaks = [], []
        for _ in range(RUNS):
            pak = os.path.join(d, "X.PAK")
            if os.path.exists(pak):
                os.unlink(pak)
            t, kb, _ = run([BIN, "import", src, "X.PAK"], d)
            times.append(t)
            peaks.append(kb)
        return statistics.median(times), statistics.median(peaks)

    ref_t, ref_kb = measure("<div>Jesus <b>wept</b>.</div>")
    for name, field in bombs.items():
        t, kb = measure(field)
        extra = (kb - ref_kb) / 1024
        row(f"HTML bomb import, {name}", f"{t:.2f} s, {kb / 1024:.1f} MiB",
            f"{ref_t:.2f} s, {ref_kb / 1024:.1f} MiB for a plain field", f"+{extra:.1f} MiB",
            "under 1 s and 8 MiB more", t < 1 and extra < 8)
    shutil.rmtree(d)


def main():
    run_steps((import_memory, whole_bible, html_bombs), detail=60)
    return 0 if print_table() else 1


if __name__ == "__main__":
    sys.exit(main())
