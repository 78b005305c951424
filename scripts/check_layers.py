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

The studio's areas are checked the same way. Their order and uses come from
studio/CMakeLists.txt (MORVANE_STUDIO_AREAS, MORVANE_STUDIO_USES_<area>); a file
in studio/<area>/ includes "studio/<area>/AP_Name.h" of its own area and the
areas it uses, and the facade "studio/AP_Studio.h", which includes no area. The
includes and forward declarations that still run against the order are listed,
each under its reason, in scripts/studio_layers_allowed.txt; a listed one that is
gone is a fault too, so that the list only shrinks.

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


STUDIO_INCLUDE = re.compile(r'^\s*#\s*include\s*"(studio/[^"]+|AP_[^"/]+|\.\.?/[^"]+)"')


def studio_areas():
    """The studio's areas, lowest first, and each one's uses; None without a
    studio in the tree."""
    path = os.path.join(ROOT, "studio", "CMakeLists.txt")
    if not os.path.exists(path):
        return None
    text = open(path).read()
    m = re.search(r"set\(MORVANE_STUDIO_AREAS\s+([^)]*)\)", text)
    if not m:
        sys.exit("check_layers: studio/CMakeLists.txt names no MORVANE_STUDIO_AREAS")
    areas = m.group(1).split()
    uses = {}
    for area in areas:
        u = re.search(r"set\(MORVANE_STUDIO_USES_" + area + r"\s*([^)]*)\)", text)
        if not u:
            sys.exit(f"check_layers: studio/CMakeLists.txt gives {area} no MORVANE_STUDIO_USES_{area}")
        uses[area] = set(u.group(1).replace('"', " ").split())
    return areas, uses


def studio_allowed():
    """The listed exceptions: {line: reason}."""
    allowed = {}
    path = os.path.join(ROOT, "scripts", "studio_layers_allowed.txt")
    if not os.path.exists(path):
        return allowed
    reason = None
    for raw in open(path):
        line = raw.strip()
        if not line:
            continue
        if line.startswith("#"):
            reason = line.lstrip("# ")
            continue
        if not reason:
            sys.exit(f"check_layers: {line} is listed without a reason")
        allowed[line] = reason
    return allowed


def check_studio(faults):
    found = studio_areas()
    if found is None:
        return 0
    areas, uses = found
    rank = {name: i for i, name in enumerate(areas)}
    allowed = studio_allowed()
    used_exceptions = set()
    studio = os.path.join(ROOT, "studio")

    def fault(key, text):
        if key in allowed:
            used_exceptions.add(key)
        else:
            faults.append(text)

    for name in sorted(os.listdir(studio)):
        full = os.path.join(studio, name)
        if os.path.isdir(full) and name != "resources" and name not in rank:
            faults.append(f"studio/{name}: a folder that is not an area (add it to MORVANE_STUDIO_AREAS)")

    defined_in = {}
    files = []
    for area in areas:
        for path in sources(os.path.join(studio, area)):
            files.append((area, path))
            if path.endswith(".h"):
                for name in CLASS_DEF.findall(open(path, errors="replace").read()):
                    defined_in.setdefault(name, area)

    facade = os.path.join(studio, "AP_Studio.h")
    if os.path.exists(facade):
        for lineno, line in enumerate(open(facade, errors="replace"), 1):
            m = STUDIO_INCLUDE.match(line)
            if m:
                faults.append(f'studio/AP_Studio.h:{lineno}: the facade includes "{m.group(1)}" (it names no area)')

    for area, path in files:
        rel = os.path.relpath(path, ROOT)
        text = open(path, errors="replace").read()
        for lineno, line in enumerate(text.splitlines(), 1):
            m = STUDIO_INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            where = f"{rel}:{lineno}"
            parts = target.split("/")
            if ".." in parts or parts[0] == ".":
                faults.append(f'{where}: "{target}" is reached through a relative path')
            elif len(parts) == 1:
                faults.append(f'{where}: "{target}" needs its area ("studio/{area}/{target}")')
            elif len(parts) == 2:
                if target != "studio/AP_Studio.h":
                    faults.append(f'{where}: "{target}" names no area')
            elif parts[1] not in rank:
                faults.append(f'{where}: "{target}" names no area')
            elif parts[1] != area and parts[1] not in uses[area]:
                key = f"{rel} -> {target}"
                how = "above it" if rank[parts[1]] > rank[area] else "it does not use"
                fault(key, f'{where}: {area} includes "{target}" from the {parts[1]} area {how}')
        for name in FORWARD.findall(text):
            owner = defined_in.get(name)
            if owner and owner != area and owner not in uses[area]:
                how = "above it" if rank[owner] > rank[area] else "it does not use"
                fault(f"{rel} declares {name}", f"{rel}: {area} declares class {name} of the {owner} area {how}")

    for key in sorted(set(allowed) - used_exceptions):
        faults.append(f"scripts/studio_layers_allowed.txt: \"{key}\" no longer happens; take it off the list")
    return len(files)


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

    studio_files = check_studio(faults)

    for fault in faults:
        print(fault)
    print(f"layers: {len(files)} runtime files in {len(layers)} layers and {studio_files} studio files checked, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
