#!/usr/bin/env python3
"""Lists the include cycles among the files of a source folder (default src/search).

A file's header and source count as one unit (foo.h and foo.cpp are "foo"), so a cycle is
foo -> bar -> foo whenever anything of foo includes bar.h and anything of bar includes
foo.h, directly or through other units. Prints each cycle once and exits 1 when there is
one, 0 when there is none:

    scripts/include-cycles.py              -> "no include cycles in src/search"
    scripts/include-cycles.py src/search   -> "storefile -> accessreader -> storefile", exit 1
"""
import pathlib
import re
import sys

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src/search")
include = re.compile(r'^\s*#\s*include\s+"([^"/]+)\.h"', re.M)
units = {}
for f in sorted(folder.glob("*.[hc]*")):
    deps = units.setdefault(f.stem, set())
    deps.update(d for d in include.findall(f.read_text(errors="replace")) if d != f.stem)

cycles = set()
def walk(unit, path):
    for d in sorted(units.get(unit, ())):
        if d in path:
            cycle = path[path.index(d):]
            start = cycle.index(min(cycle))
            cycles.add(tuple(cycle[start:] + cycle[:start]))
        elif d in units and d not in done:
            walk(d, path + [d])
    done.add(unit)

done = set()
for u in sorted(units):
    if u not in done:
        walk(u, [u])
for c in sorted(cycles):
    print(" -> ".join(c + (c[0],)))
if not cycles:
    print(f"no include cycles in {folder}")
sys.exit(1 if cycles else 0)
