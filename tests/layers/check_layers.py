#!/usr/bin/env python3
"""Checks every include of the sources against the layers: a folder includes only its own
files and those of the folders below it. Fails on an include that reaches up or sideways."""
import pathlib
import re
import sys

DEMO = ["driver", "graphics", "scenes", "sound", "packed"]
BOTTOM = ["host/audio", "host/picture", "host/image", "machine"]
CORE = ["host/player", "host/session"] + BOTTOM

# Each folder and the folders it may include besides itself.
MAY_INCLUDE = {
    "machine": [],
    **{d: DEMO + ["machine"] for d in DEMO},
    "host/audio": ["machine"],
    "host/picture": ["machine"],
    "host/image": ["machine"],
    # The packed file's longest length, shared with globz-pak, bounds what the program may open.
    "host/session": ["host/audio", "host/image", "machine", "tools/pakfile"] + DEMO,
    "host/player": ["host/session"] + BOTTOM,
    "host/inspector": CORE,
    "host/window": CORE + ["host/inspector"],
    "host/terminal": CORE + ["host/inspector"],
    "host/web": CORE + ["host/inspector"],
    "host/record": CORE + ["host/inspector"],
    "host/cli": ["host/window", "host/terminal", "host/record", "host/inspector"] + CORE,
    "host": ["host/cli", "host/window", "host/terminal", "host/record", "host/inspector"] + CORE,
    "tools/pakfile": [],
    "tools/assets": ["tools/pakfile"],
    "tools/pak": ["tools/pakfile", "host/image"],
    "tools/scene_times": ["host/session"],
    "fuzz": ["packed", "machine"],
    "demo": DEMO + ["machine"],  # the demo's shared state and screen, tried as a whole
    "tools": [],
    # The native drawing and panel the page's are compared with.
    "web": ["host/picture", "host/inspector", "host/session", "machine"],
    "support": ["machine"],  # what every test may use
    "runs": ["host/session", "host/picture"] + DEMO + BOTTOM,  # whole runs through a session
}
# What the tests of a folder use besides: the packed file tests write with the asset tools.
TEST_EXTRA = {"packed": ["tools/pakfile"]}
# The benchmarks measure every layer.
ANY = {"bench"}

# Includes that reach past their layer today, each to be moved; no new one may join them.
KNOWN = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SKIP = ("build", ".git", "node_modules")


def allowed(folder):
    """The folders `folder` may include, or None for any."""
    if folder.startswith("tests/"):
        tested = folder[len("tests/"):]
        below = set(MAY_INCLUDE[tested]) | {tested}
        below |= set(TEST_EXTRA.get(tested, []))
        # A test may use the test support, the tests of what it tests and of the layers below.
        result = below | {"tests/" + b for b in below} | {"tests/support"}
        if tested != "runs" and "host/session" in below:
            result.add("tests/runs")
        return result
    if folder in ANY:
        return None
    return set(MAY_INCLUDE[folder]) | {folder}


def main(root):
    root = pathlib.Path(root)
    faults = []
    seen = set()
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        rel = path.relative_to(root)
        if rel.parts[0].startswith(SKIP):
            continue
        folder = rel.parent.as_posix()
        if folder not in ANY and folder.removeprefix("tests/") not in MAY_INCLUDE:
            faults.append(f"{rel}: its folder {folder} is in no layer (tests/layers)")
            continue
        may = allowed(folder)
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            if "/" not in included:
                continue  # the folder's own file, or a generated header
            target = pathlib.PurePosixPath(included).parent.as_posix()
            if (rel.as_posix(), included) in KNOWN:
                seen.add((rel.as_posix(), included))
                continue
            if may is None or target in may:
                continue
            faults.append(f"{rel}: includes {included}, which {folder} may not use")
    for file, included in sorted(KNOWN - seen):
        faults.append(f"{file} no longer includes {included}: take it off the known list")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} includes past their layer" if faults else "every include keeps its layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
