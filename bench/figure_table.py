"""The table the figure scripts print: a row per figure, each against its
reference measured in the same run, and whether its target was met."""

HEADER = ("figure", "value", "reference", "ratio", "target", "met")
rows = []


def row(figure, value, reference, ratio, target, ok):
    rows.append((figure, value, reference, ratio, target, "yes" if ok else "NO"))


def run_steps(steps, detail=40):
    """Runs each step; one that fails gives a row saying so (its error cut to
    `detail` characters) and the others still run."""
    for step in steps:
        try:
            step()
        except Exception as e:  # a broken figure must not hide the others
            row(step.__name__, "error", str(e)[:detail], "-", "-", False)


def print_table():
    """Prints the rows so far; true when every target was met."""
    widths = [max(len(str(r[i])) for r in rows + [HEADER]) for i in range(6)]
    for r in [HEADER, tuple("-" * w for w in widths)] + rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    return all(r[5] == "yes" for r in rows)
