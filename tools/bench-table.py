#!/usr/bin/python3
"""Prints the BENCH lines of the given files (or stdin) as one aligned table.

A line reads `BENCH <name>: ours=<v> <unit> peer=<peer name> <v> <unit> ratio=<r>`; other lines
are ignored, and a BENCH line of another form is shown as it stands so nothing is lost silently.
"""
import re
import sys

LINE = re.compile(r"^BENCH ([^:]+): ours=(.+?) peer=(.+) (\S+ \S+) ratio=(\S+)\s*$")


def rows(lines):
    for line in lines:
        if not line.startswith("BENCH "):
            continue
        m = LINE.match(line.rstrip("\n"))
        if m:
            yield m.groups()
        else:
            yield (line.strip(), "?", "?", "?", "?")


def main():
    lines = []
    for path in sys.argv[1:] or ["-"]:
        with (sys.stdin if path == "-" else open(path, encoding="utf-8", errors="replace")) as f:
            lines.extend(f)
    table = [("benchmark", "ours", "peer", "peer's", "ratio")] + list(rows(lines))
    if len(table) == 1:
        print("(no benchmark printed a result)")
        return 1
    widths = [max(len(r[i]) for r in table) for i in range(5)]
    right = (False, True, False, True, True)
    for n, r in enumerate(table):
        cells = [c.rjust(w) if a else c.ljust(w) for c, w, a in zip(r, widths, right)]
        print("  ".join(cells).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main())
