#!/usr/bin/env python3
"""The layering of src/: every quoted include of a room's header must name the room itself or a
room that src/layers.txt lets it use, and the list itself must be a layering (each room's uses
closed downward, no room using itself through another, every folder of src/ listed)."""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"', re.M)


def read_layers(path):
    layers = {}
    for line in path.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        room, _, uses = line.partition(":")
        layers[room.strip()] = uses.split()
    return layers


def check(src):
    """The faults found under src, one line each."""
    layers = read_layers(src / "layers.txt")
    faults = []
    order = list(layers)
    for room, uses in layers.items():
        for used in uses:
            if used not in layers:
                faults.append(f"layers.txt: {room} uses {used}, which is not a room")
            elif order.index(used) >= order.index(room):
                faults.append(f"layers.txt: {room} uses {used}, which is not below it")
            else:
                for deeper in layers[used]:
                    if deeper not in uses:
                        faults.append(f"layers.txt: {room} uses {used}, which uses {deeper}, "
                                      f"but {room} does not list {deeper}")
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    for folder in sorted(folders - set(layers)):
        faults.append(f"src/{folder}/ is a room that layers.txt does not list")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        room = relative.parts[0] if len(relative.parts) > 1 else "main"
        allowed = set(layers.get(room, [])) | {room}
        for match in INCLUDE.finditer(path.read_text()):
            target = match.group(1)
            if target in folders and target not in allowed:
                line = path.read_text().count("\n", 0, match.start()) + 1
                faults.append(f"src/{relative}:{line}: {room} may not include {target}/ "
                              f"(it may use: {' '.join(sorted(allowed - {room})) or 'nothing'})")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--src", type=pathlib.Path, required=True)
    faults = check(parser.parse_args().src)
    for fault in faults:
        print(fault)
    print(f"layering: {len(faults)} faults" if faults else "layering: every include holds")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
