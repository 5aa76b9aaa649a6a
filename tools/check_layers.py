#!/usr/bin/env python3
"""Checks that each folder includes only the folders below it.

    tools/check_layers.py [REPO]

Prints every #include "folder/..." that reaches a folder the including folder stands under, and
exits with 1 when there is one. Tests and benches of a folder count as that folder.
"""

import os
import re
import sys

# Each folder and the folders it may include (besides itself). A folder missing here may
# include anything of the game's.
ALLOWED = {
    "platform": {"platform"},
    "audio": {"platform"},
    "board": {"platform", "audio"},
    "menu": {"platform", "audio", "board", "settings"},
    "host": {"platform", "audio", "board", "settings", "menu", "translated"},
}
GAME_FOLDERS = {"platform", "audio", "board", "menu", "host", "settings", "translated", "samples"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def violations(repo: str):
    found = []
    for folder, allowed in ALLOWED.items():
        top = os.path.join(repo, folder)
        for root, _dirs, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in GAME_FOLDERS and m.group(1) not in allowed | {folder}:
                            found.append(f"{os.path.relpath(path, repo)}:{number}: includes {m.group(1)}/")
    return sorted(found)


def main(argv) -> int:
    repo = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = violations(repo)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
