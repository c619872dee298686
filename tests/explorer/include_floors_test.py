#!/usr/bin/env python3
"""The explorer's floors: each file includes only headers of its own floor and
of the floors below it (model, views, session, window), and no two of its
files include each other, directly or through others.

Usage: include_floors_test.py EXPLORER_FOLDER"""
import os
import re
import sys

FLOORS = ["model", "views", "session", "window"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(root):
    where = {}  # header name -> floor
    files = {}  # path -> (floor, included names)
    for floor in FLOORS:
        folder = os.path.join(root, floor)
        if not os.path.isdir(folder):
            print("missing floor folder", folder)
            return 1
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                files[path] = (floor, INCLUDE.findall(f.read()))
            if name.endswith(".h"):
                if name in where:
                    print("%s stands in two floors: %s and %s" % (name, where[name], floor))
                    return 1
                where[name] = floor
    others = [n for n in os.listdir(root) if os.path.isdir(os.path.join(root, n)) and n not in FLOORS]
    faults = ["a folder beside the floors: " + n for n in others]
    edges = {}
    for path, (floor, included) in files.items():
        name = os.path.basename(path)
        for header in included:
            if header not in where:
                continue  # a library's or a system's
            if FLOORS.index(where[header]) > FLOORS.index(floor):
                faults.append("%s (%s) includes %s of the higher floor %s"
                              % (path, floor, header, where[header]))
            # a .cpp and its own header are one unit
            unit = os.path.splitext(name)[0]
            target = os.path.splitext(header)[0]
            if target != unit:
                edges.setdefault(unit, set()).add(target)
    # a circle among the units
    state = {}

    def visit(unit, trail):
        state[unit] = "open"
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                faults.append("a circle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit, [unit])
    for fault in faults:
        print(fault)
    print("%d files on %d floors, %d faults" % (len(files), len(FLOORS), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
