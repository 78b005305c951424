#!/usr/bin/env python3
"""Checks the direction of use between the runtime's layers.

The layers and their order come from cmake/Layers.cmake (MORVANE_RUNTIME_LAYERS,
lowest first), and each layer's uses from its MORVANE_RUNTIME_USES_<layer> line. A
file in runtime/<layer>/ may include headers of its own layer and of the layers it
uses, always as "<layer>/DT_Name.h", and platform headers as
"platform/...". The build refuses most upward includes already (an upper folder is
not on a lower library's include path); this check also catches the ways around
it: a path relative to the including file ("../host/DT_App.h"), a bare name, and a
forward declaration of a class that an upper layer defines. The studio (studio/)
sits above every layer: no runtime file names it. platform/ never names the
runtime nor the studio.

Run from anywhere: python3 scripts/check_layers.py [tree]. Prints one line per
fault and exits 1 when there is any.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
RUNTIME = os.path.join(ROOT, "runtime")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CLASS_DEF = re.compile(r'^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{]', re.M)
FORWARD = re.compile(r'^\s*(?:class|struct)\s+(\w+)\s*;', re.M)


def layer_order():
    text = open(os.path.join(ROOT, "cmake", "Layers.cmake")).read()
    m = re.search(r"set\(MORVANE_RUNTIME_LAYERS\s+([^)]*)\)", text)
    if not m:
        sys.exit("check_layers: cmake/Layers.cmake names no MORVANE_RUNTIME_LAYERS")
    return [name for name in m.group(1).split() if os.path.isdir(os.path.join(RUNTIME, name))]


def layer_uses(layers):
    """Each layer's list of uses (MORVANE_RUNTIME_USES_<layer>); a layer without
    one uses every layer below it."""
    text = open(os.path.join(ROOT, "cmake", "Layers.cmake")).read()
    uses = {}
    for i, layer in enumerate(layers):
        m = re.search(r"set\(MORVANE_RUNTIME_USES_" + layer + r"\s*([^)]*)\)", text)
        if m:
            uses[layer] = {name for name in m.group(1).replace('"', " ").split() if name in layers}
        else:
            uses[layer] = set(layers[:i])
    return uses


def sources(folder):
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".c", ".cc")):
                yield os.path.join(dirpath, name)


def main():
    layers = layer_order()
    rank = {name: i for i, name in enumerate(layers)}
    uses = layer_uses(layers)
    faults = []

    # Which layer defines each class, to recognise forward declarations that reach up.
    defined_in = {}
    files = []
    for layer in layers:
        for path in sources(os.path.join(RUNTIME, layer)):
            files.append((layer, path))
            for name in CLASS_DEF.findall(open(path, errors="replace").read()):
                defined_in.setdefault(name, layer)

    for dirpath, dirnames, names in os.walk(RUNTIME):
        rel = os.path.relpath(dirpath, RUNTIME)
        top = rel.split(os.sep)[0]
        if rel != "." and top not in rank:
            faults.append(f"runtime/{rel}: a folder that is not a layer (add it to MORVANE_RUNTIME_LAYERS)")
            dirnames[:] = []
        if rel == ".":
            for name in names:
                if name.startswith("DT_"):
                    faults.append(f"runtime/{name}: a source outside every layer folder")

    for layer, path in files:
        rel = os.path.relpath(path, ROOT)
        text = open(path, errors="replace").read()
        for lineno, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            where = f"{rel}:{lineno}"
            if ".." in target.split("/"):
                faults.append(f'{where}: "{target}" is reached through a relative path')
                continue
            head = target.split("/")[0]
            if head == "studio":
                faults.append(f'{where}: {layer} names the studio ("{target}"), which sits above every layer')
                continue
            if head == "platform" or "/" not in target and not target.startswith("DT_"):
                continue  # platform headers; generated and private headers of the same folder
            if "/" not in target:
                faults.append(f'{where}: "{target}" needs its layer ("{layer}/{target}" or lower)')
                continue
            if head not in rank:
                faults.append(f'{where}: "{target}" names no layer')
            elif rank[head] > rank[layer]:
                faults.append(f'{where}: {layer} includes "{target}" from the {head} layer above it')
            elif head != layer and head not in uses[layer]:
                faults.append(f'{where}: {layer} includes "{target}" from the {head} layer it does not use')
        for name in FORWARD.findall(text):
            owner = defined_in.get(name)
            if owner and rank[owner] > rank[layer]:
                faults.append(f"{rel}: {layer} declares class {name} of the {owner} layer above it")
            elif owner and owner != layer and owner not in uses[layer]:
                faults.append(f"{rel}: {layer} declares class {name} of the {owner} layer it does not use")

    for path in sources(os.path.join(ROOT, "platform")):
        for lineno, line in enumerate(open(path, errors="replace"), 1):
            m = INCLUDE.match(line)
            if m and (m.group(1).startswith(("runtime/", "studio/")) or m.group(1).split("/")[0] in rank
                      or m.group(1).startswith("DT_")):
                faults.append(f"{os.path.relpath(path, ROOT)}:{lineno}: platform includes \"{m.group(1)}\" of the runtime")

    for fault in faults:
        print(fault)
    print(f"layers: {len(files)} runtime files in {len(layers)} layers checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
