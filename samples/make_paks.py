#!/usr/bin/env python3
"""Builds the sample Memory PAKs from their readable sources.

Each samples/src/NAME.tsv holds one card a line, "reference<TAB>verse", with
"#" comment lines. The verse is word-wrapped into at most six lines of 70
columns (never splitting a word) and written as one 441-byte record: the
15-byte reference, then for each of the six lines a "\\" and the 70-byte line.
The result is samples/NAME.PAK. Run it after editing a source:

    python3 samples/make_paks.py

This is kept apart from `kestrane import` on purpose: the tests import the
same sources with the program and compare the bytes, so each checks the other.
"""

import pathlib
import sys

REFERENCE = 15
LINE = 70
LINES = 6


def wrap(verse):
    words = verse.split(" ")
    lines, current = [], ""
    for word in words:
        if not word:
            continue
        if len(word) > LINE:
            raise ValueError(f"a word longer than {LINE} columns: {word!r}")
        candidate = word if not current else current + " " + word
        if len(candidate) <= LINE:
            current = candidate
        else:
            lines.append(current)
            current = word
    if current:
        lines.append(current)
    return lines


def record(reference, verse):
    if len(reference) > REFERENCE:
        raise ValueError(f"reference longer than {REFERENCE} columns: {reference!r}")
    lines = wrap(verse)
    if len(lines) > LINES:
        raise ValueError(f"{reference}: the verse needs {len(lines)} lines")
    lines += [""] * (LINES - len(lines))
    text = reference.ljust(REFERENCE) + "".join("\\" + line.ljust(LINE) for line in lines)
    data = text.encode("ascii")  # the samples are plain ASCII
    assert len(data) == 441
    return data


def build(source, target):
    out = bytearray()
    for number, raw in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
        if not raw.strip() or raw.startswith("#"):
            continue
        reference, verse = raw.split("\t")
        try:
            out += record(reference.rstrip(), verse.rstrip())
        except ValueError as e:
            sys.exit(f"{source}:{number}: {e}")
    target.write_bytes(bytes(out))
    return len(out) // 441


def main():
    here = pathlib.Path(__file__).resolve().parent
    for source in sorted((here / "src").glob("*.tsv")):
        target = here / (source.stem + ".PAK")
        print(f"{target.name}: {build(source, target)} cards")


if __name__ == "__main__":
    main()
