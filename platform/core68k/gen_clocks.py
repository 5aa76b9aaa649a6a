#!/usr/bin/env python3
"""Turns the clock table (clocks.txt) into a C++ header of constants.

Other tools may import parse(path), which returns [(name, [values])] in file order.
"""
import re
import sys


def parse(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].split()
            if not text:
                continue
            name, values = text[0], text[1:]
            if not re.fullmatch(r"[a-z_][a-z0-9_]*", name) or not values:
                sys.exit(f"{path}:{number}: expected '<name> <value> ...'")
            try:
                entries.append((name, [int(v) for v in values]))
            except ValueError:
                sys.exit(f"{path}:{number}: clock values must be integers")
    names = [n for n, _ in entries]
    for n in names:
        if names.count(n) > 1:
            sys.exit(f"{path}: '{n}' is defined twice")
    return entries


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_clocks.py clocks.txt core68k_clocks.h")
    lines = ["// Generated from clocks.txt by gen_clocks.py; edit the table, not this file.",
             "#pragma once", "", "namespace core68k::clk {", ""]
    for name, values in parse(sys.argv[1]):
        if len(values) == 1:
            lines.append(f"inline constexpr int {name} = {values[0]};")
        else:
            joined = ", ".join(str(v) for v in values)
            lines.append(f"inline constexpr int {name}[{len(values)}] = {{{joined}}};")
    lines += ["", "}  // namespace core68k::clk", ""]
    text = "\n".join(lines)
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
