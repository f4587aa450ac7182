#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder that its library may not use.

The table (written by cmake/ZarnLayers.cmake) has one line per library: its target, the folder whose
files (not those of subfolders) belong to it, and the libraries it links, comma-separated. A file may
include the headers of its own folder and of every folder whose library its library links, directly
or through others; main.cpp belongs to the program built beside the folder's ui/ library. The headers
of an open layer (the note detectors, which the program loads at run time through their interface
header) may be included from anywhere. Files of the data libraries may not include Qt Widgets
headers either.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(path):
    layers = {}
    for line in open(path, encoding="utf-8"):
        fields = line.split()
        if len(fields) < 2:
            continue
        deps = fields[2].split(",") if len(fields) > 2 else []
        # The shared library Ambrel is made of the detector objects.
        deps = ["zarn_detector" if d == "Ambrel" else d for d in deps]
        layers[fields[0]] = (fields[1], [d for d in deps if d.startswith("zarn_")])
    return layers


def closure(layers, target):
    allowed, queue = set(), [target]
    while queue:
        current = queue.pop()
        if current in allowed:
            continue
        allowed.add(current)
        if current in layers:
            queue.extend(layers[current][1])
    return allowed


def widgets_headers(folder):
    if not folder or not os.path.isdir(folder):
        return set()
    return {name for name in os.listdir(folder)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--data-libraries", default="")
    parser.add_argument("--widgets-headers", default="")
    parser.add_argument("--open-layers", default="")
    args = parser.parse_args()

    layers = read_table(args.table)
    owner_of_folder = {folder: target for target, (folder, _) in layers.items()}
    data = {d for d in args.data_libraries.split(",") if d}
    open_layers = {d for d in args.open_layers.split(",") if d}
    widgets = widgets_headers(args.widgets_headers)
    faults = []

    # Two libraries that reach each other would let each folder include the other.
    for target in sorted(layers):
        for other in sorted(closure(layers, target) - {target}):
            if other in layers and target in closure(layers, other) and target < other:
                faults.append(f"{target} and {other} depend on each other through their DEPS")

    for target, (folder, _) in sorted(layers.items()):
        directory = os.path.join(args.root, folder)
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".h", ".cpp")):
                continue
            owner = target
            if name == "main.cpp" and target + "_ui" in layers:
                owner = target + "_ui"
            allowed = closure(layers, owner)
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    where = f"{folder}/{name}:{number}"
                    if kind == "<":
                        first = header.split("/")[0]
                        if owner in data and (first == "QtWidgets" or header in widgets):
                            faults.append(f"{where}: {owner} is a data library and may not include <{header}>"
                                          " (windows belong in the folder's ui/ library)")
                        continue
                    if os.path.exists(os.path.join(directory, header)):
                        continue
                    header_folder = os.path.dirname(header)
                    used = owner_of_folder.get(header_folder)
                    if used is None:
                        if header_folder.split("/")[0] in ("tests", "bench"):
                            faults.append(f"{where}: {owner} may not include \"{header}\"")
                        continue
                    if used not in allowed and used not in open_layers:
                        faults.append(f"{where}: {owner} may not include \"{header}\": it does not depend on "
                                      f"{used} (add it to the DEPS in {folder.split('/ui')[0]}/CMakeLists.txt "
                                      "only if that keeps lower folders below higher ones)")

    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
