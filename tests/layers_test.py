#!/usr/bin/env python3
"""The layering of src/: every quoted include, resolved as the compiler finds it (next to the
including file first, then in the room views, which hold src/'s rooms by name), must land in the
including room or a room that src/layers.txt lets it use, and none may climb with "../" or name an
absolute path; and the list itself must be a layering (each room's uses closed downward, no room
using itself through another, every folder of src/ listed). cmake/layers_check.cmake fails the
build on the same includes."""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]*)"', re.M)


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
        text = path.read_text()
        for match in INCLUDE.finditer(text):
            where = f"src/{relative}:{text.count(chr(10), 0, match.start()) + 1}"
            fault = include_fault(src, path, room, allowed, match.group(1))
            if fault:
                faults.append(f"{where}: {fault}")
    return faults


def include_fault(src, path, room, allowed, header):
    """Why the include of header by path (in room) breaks the layering; None when it holds."""
    if header.startswith("/") or ".." in pathlib.PurePosixPath(header).parts:
        return f'"{header}" climbs out of the room {room}'
    # The compiler's order: beside the including file, then the room views (src/ stands for them).
    found = next((c for c in (path.parent / header, src / header) if c.is_file()), None)
    if found is None:
        return None  # a generated header (build_facts.h, code_sizes.h), none of a room's
    relative = found.relative_to(src)
    target = relative.parts[0] if len(relative.parts) > 1 else "main"
    if target in allowed:
        return None
    return (f"{room} may not include {target}/ "
            f"(it may use: {' '.join(sorted(allowed - {room})) or 'nothing'})")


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
