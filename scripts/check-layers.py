#!/usr/bin/env python3
"""Checks that includes run down the layers: every project include of a file in a layer's
folder names a folder of its own layer or of one beneath it. Prints each offending include;
exit status 1 when there is one.

    python3 scripts/check-layers.py [source root]
    python3 scripts/check-layers.py --self-test   (an upward include planted in a scratch tree
                                                  must be found)
"""
import pathlib
import re
import sys
import tempfile

BOTTOM = {"platform", "common"}
# Folder -> the folders its files may include (besides its own). app/ is the top: the window
# and the program's start may include everything.
ALLOWED = {
    "platform": {"platform"},
    "common": BOTTOM,
    "transport": BOTTOM | {"transport"},
    "modbus": BOTTOM | {"transport", "modbus"},
    # The furnace controller over Modbus: settings, reads and writes, the reached decision.
    "furnace": BOTTOM | {"transport", "modbus", "furnace"},
    "instruments": BOTTOM | {"transport", "instruments"},
    "discovery": BOTTOM | {"transport", "modbus", "discovery"},
    "thermo": BOTTOM | {"thermo"},
    "chart": BOTTOM | {"chart"},
    # The simulated bench stands in for the instruments, beside the transport.
    "sim": BOTTOM | {"transport", "thermo", "sim"},
    # The cell's control without a window.
    "cell": BOTTOM | {"transport", "instruments", "thermo", "cell"},
    # The graph page's decisions and the pump current's rate of change.
    "graphplan": BOTTOM | {"graphplan"},
    # Data files, the journal, the reader of finished runs, the program log's file.
    "datafiles": BOTTOM | {"chart", "datafiles"},
    # The set-point program: its state machine, files, figures, runner and the furnace it sets.
    "program": BOTTOM | {"chart", "datafiles", "graphplan", "furnace", "program"},
    # The metrics text and its endpoint: nothing of the window or the cell.
    "metrics": BOTTOM | {"metrics"},
    # Start-up decisions: where the files live, the controller's access.
    "startup": BOTTOM | {"transport", "datafiles", "startup"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def upward_includes(root):
    bad = []
    for layer, allowed in ALLOWED.items():
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".c"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if m and m.group(1) not in allowed:
                    bad.append(f"{path.relative_to(root)}:{number}: {line.strip()}")
    return bad


def self_test():
    with tempfile.TemporaryDirectory() as d:
        root = pathlib.Path(d)
        for layer, text in (("cell", '#include "cell/B.h"\n#include "platform/C.h"\n'),
                            ("app", '#include "cell/A.h"\n')):
            (root / layer).mkdir()
            (root / layer / "A.h").write_text(text)
        if upward_includes(root):
            print("self-test: a clean tree was refused")
            return 1
        (root / "cell" / "A.h").write_text('#include "app/Window.h"\n')
        (root / "metrics").mkdir()
        (root / "metrics" / "M.cpp").write_text('  #  include "cell/ThreadCom.h"\n')
        if len(upward_includes(root)) != 2:
            print("self-test: an upward include was not found")
            return 1
    print("self-test passed")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    bad = upward_includes(root)
    for b in bad:
        print(b)
    print(f"{len(bad)} upward includes")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
