#!/usr/bin/env python3
"""Checks the plan of the search library (src/search): its folders are layers, and a file
includes headers of its own folder or of the folders below it, never of one above. Also
lists include cycles among its files. A file's header and source count as one unit (foo.h
and foo.cpp are "foo"), so a cycle is foo -> bar -> foo whenever anything of foo includes
bar.h and anything of bar includes foo.h, directly or through other units.

Prints each fault and exits 1 when there is one, 0 when there is none:

    scripts/check-layers.py        -> "src/search: 7 layers, no upward include, no cycle"
    (query/hits.cpp including "search/results/books.h")
                                   -> "upward include: query/hits.cpp -> results/books.h"
"""
import pathlib
import re
import sys

# Lowest first. The same order is told in src/search/README.md.
LAYERS = ["base", "query", "store", "index", "engine", "results", "passages"]

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src/search")
include = re.compile(r'^\s*#\s*include\s+"search/([a-z]+)/([^"/]+)\.h"', re.M)
units = {}
faults = []
for f in sorted(root.glob("*/*.[hc]*")):
    folder = f.parent.name
    if folder not in LAYERS:
        faults.append(f"folder not in the layers: {folder}/{f.name}")
        continue
    unit = f"{folder}/{f.stem}"
    deps = units.setdefault(unit, set())
    for dep_folder, dep in include.findall(f.read_text(errors="replace")):
        if dep_folder not in LAYERS or LAYERS.index(dep_folder) > LAYERS.index(folder):
            faults.append(f"upward include: {folder}/{f.name} -> {dep_folder}/{dep}.h")
        if f"{dep_folder}/{dep}" != unit:
            deps.add(f"{dep_folder}/{dep}")
for f in sorted(root.glob("*.[hc]*")):
    faults.append(f"file outside the layers: {f.name}")

cycles = set()
done = set()
def walk(unit, path):
    for d in sorted(units.get(unit, ())):
        if d in path:
            cycle = path[path.index(d):]
            start = cycle.index(min(cycle))
            cycles.add(tuple(cycle[start:] + cycle[:start]))
        elif d in units and d not in done:
            walk(d, path + [d])
    done.add(unit)

for u in sorted(units):
    if u not in done:
        walk(u, [u])
faults += ["include cycle: " + " -> ".join(c + (c[0],)) for c in sorted(cycles)]
for fault in faults:
    print(fault)
if not faults:
    print(f"{root}: {len(LAYERS)} layers, no upward include, no cycle")
sys.exit(1 if faults else 0)
