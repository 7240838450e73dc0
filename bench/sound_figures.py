#!/usr/bin/env python3
"""Sound figures: the peak memory of a whole drill of the 80x25 program with
its tones as real tones, against the same drill silent, in one run; then the
speech figures (bench/speech_figures.cpp). See bench/run."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from figure_table import print_table, row, run_steps  # noqa: E402
import figures  # noqa: E402
from figures import BUILD, median, uniform_pak, workdir  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "3"))


def drill_peak(d, env):
    """Peak memory (KiB) of a whole drill of 20 cards, start to exit, with a
    miss now and then: its tones too."""
    return figures.drill_peak(d, env, grade=lambda i: b"1" if i % 3 else b"2")


def drill_memory():
    d = workdir({"BENCH.PAK": uniform_pak(20)})
    silent = median([drill_peak(d, {"KESTRANE_SOUND": "off"}) for _ in range(RUNS)])
    # The last case makes the program load the sound server's library (a
    # server named that is not there): what a desktop with sound pays once
    # the first tone plays. Reported, not held to the target.
    cases = [("tones on this machine's device (or bell)", {"KESTRANE_SOUND": "on"}, True),
             ("tones as the bell (KESTRANE_SOUND=bell)", {"KESTRANE_SOUND": "bell"}, True),
             ("tones, the sound server's library loaded",
              {"KESTRANE_SOUND": "on", "PULSE_SERVER": "unix:" + os.path.join(d, "no-server")}, False)]
    for label, env, held in cases:
        ours = median([drill_peak(d, env) for _ in range(RUNS)])
        ratio = ours / silent
        row(f"drill peak memory: {label}", f"{ours / 1024:.2f} MiB",
            f"{silent / 1024:.2f} MiB KESTRANE_SOUND=off", f"{ratio:.3f} x",
            "<= 1.05 x" if held else "report only", ratio <= 1.05 or not held)
    shutil.rmtree(d)


def main():
    run_steps([drill_memory])
    ok = print_table()
    print()
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
    speech = subprocess.run([os.path.join(BUILD, "speech_figures"), samples])
    return 0 if ok and speech.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
