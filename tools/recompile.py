#!/usr/bin/env python3
"""Translates a 68000 program into C++ routines for the native runtime.

    tools/recompile.py PROGRAM IMAGE [--out DIR] [--shards N] [--entries FILE]...

PROGRAM is main, subx, suby or test; IMAGE is that CPU's ROM image (main.bin, subx.bin,
suby.bin, or tests/fixtures/selftest.bin). The tool writes DIR/PROGRAM_shard<N>.cpp and
DIR/PROGRAM_table.cpp (DIR defaults to the repository's translated/ folder), replacing earlier
output for that program. --entries adds entry pcs from a text file, for example the fallback
report, whose pc lines name code that ran in the interpreter (from a report, only the lines of
PROGRAM's own CPU section are taken).

Entry pcs come from the reset vector and every exception vector that points into the image;
from there the tool follows fall-through, constant branches, DBcc and calls. A computed jump or
call ends a path; the code such jumps reach is found from the case labels of jump tables, from
code addresses that instructions load, and last from every long in the image that points at an
even address inside it whose run of instructions ends in a branch, jump or return (pointer
tables and records of handlers in constant data, callbacks). Each root becomes one routine
whose region is the code reachable from it without calls (up to a size limit); the table lists
the roots, the address after every STOP, call and TRAP, and every backward-branch target.
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from m68k_decode import Insn, decode  # noqa: E402
from m68k_emit import Emitter, Flow, Untranslatable, emit_insn, hx  # noqa: E402
from m68k_support import source_for  # noqa: E402
from m68k_timing import Timing  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = {"main": 8, "subx": 4, "suby": 4, "test": 1}
REGION_LIMIT = 400          # instructions per routine before further code becomes new routines
SHORT_ROUTINE = 16          # a routine this long is translated again where code falls into it
FIRST_VECTOR, LAST_VECTOR = 2, 63
POINTER_FLOOR = 0x100       # below: the exception vectors, never code
POINTER_RUN_LIMIT = 64      # instructions a pointer's target may run before it must branch or return


class Image:
    def __init__(self, data: bytes):
        self.data = data

    def read16(self, addr: int) -> int:
        addr &= 0xFFFFFE
        if addr + 1 < len(self.data):
            return self.data[addr] << 8 | self.data[addr + 1]
        return 0xFFFF

    def read32(self, addr: int) -> int:
        return self.read16(addr) << 16 | self.read16(addr + 2)

    def holds(self, addr: int) -> bool:
        return 0 <= addr < len(self.data) - 1 and addr % 2 == 0


class Routine:
    def __init__(self, root: int):
        self.root = root
        self.insns = {}        # address -> Insn, the region
        self.entries = {root}
        self.name = ""


def expressible(i: Insn, timing) -> bool:
    """Whether the emitter can translate the instruction (else the interpreter runs it)."""
    try:
        emit_insn(Emitter(timing, set()), i, {i.addr}, lambda *a: None)
    except Untranslatable:
        return False
    return True


def decode_at(image: Image, pc: int, decoded: dict, timing) -> Insn:
    """The instruction at pc, decoded once; one the emitter cannot express is left to the
    interpreter."""
    i = decoded.get(pc)
    if i is None:
        i = decoded[pc] = decode(image.read16, pc)
        if i.translatable and not expressible(i, timing):
            i.translatable = False
    return i


def _flows_on(i: Insn) -> bool:
    """Whether execution can continue at the next instruction inside the routine."""
    return i.op not in ("bra", "jmp", "rts", "rte", "illegal", "linea", "linef")


def build_routine(image: Image, root: int, decoded: dict, new_roots: set, timing,
                  stops=frozenset(), fall_stops=frozenset()) -> Routine:
    """The region reachable from root without calls. A branch to one of `stops` (the roots of
    other routines) leaves the routine through pc instead of translating that code again, and
    so does falling through into one of `fall_stops`."""
    r = Routine(root)
    work = [root]
    while work:
        pc = work.pop()
        if pc in r.insns or not image.holds(pc) or (pc in fall_stops and pc != root):
            continue
        if len(r.insns) >= REGION_LIMIT:
            new_roots.add(pc)
            continue
        i = decode_at(image, pc, decoded, timing)
        if not i.translatable:
            # The interpreter runs it; what follows starts a routine of its own (also when
            # this instruction was the root, so that a run of them does not end coverage).
            if i.op != "rtr":
                new_roots.add(i.next)
            continue
        r.insns[pc] = i
        if i.op in ("bsr", "jsr"):
            if i.target is not None and image.holds(i.target):
                new_roots.add(i.target)
            r.entries.add(i.next)
            work.append(i.next)
            continue
        if i.op in ("stop", "trap"):
            r.entries.add(i.next)
            work.append(i.next)
            continue
        if i.op in ("bra", "bcc", "dbcc") or (i.op == "jmp" and i.target is not None):
            if image.holds(i.target) and (i.target not in stops or i.target == root):
                work.append(i.target)
        if _flows_on(i):
            work.append(i.next)
    # Branch targets that the limit kept out of the region are left through pc and become roots.
    for i in r.insns.values():
        if i.target is not None and i.op in ("bra", "bcc", "dbcc", "jmp"):
            if i.target not in r.insns and image.holds(i.target) and i.target not in stops:
                new_roots.add(i.target)
            elif i.target <= i.addr:
                r.entries.add(i.target)
    r.entries &= set(r.insns) | {root}
    return r


def discover(image: Image, extra_entries, timing=None) -> list:
    timing = timing or Timing.load()
    decoded = {}
    roots = set()
    reset_pc = image.read32(4) & 0xFFFFFF
    if image.holds(reset_pc):
        roots.add(reset_pc)
    for v in range(FIRST_VECTOR, LAST_VECTOR + 1):
        target = image.read32(v * 4) & 0xFFFFFF
        if target >= 8 and image.holds(target):
            roots.add(target)
    roots |= {pc for pc in extra_entries if image.holds(pc)}
    routines = {}
    tried = set()
    data_pointers = None
    pending = sorted(roots)
    while True:
        while pending:
            root = pending.pop()
            if root in routines:
                continue
            new_roots = set()
            routine = build_routine(image, root, decoded, new_roots, timing)
            if routine.insns:
                routines[root] = routine
            pending.extend(sorted(p for p in new_roots if p not in routines))
        # Then the code that only computed jumps and calls reach: case labels of jump tables,
        # and code addresses loaded as constants (function pointers). A constant that turns out
        # to point at data is dropped when its path runs into an illegal word or into the middle
        # of a known instruction.
        starts = {pc for r in routines.values() for pc in r.insns}
        inside = {pc + n for r in routines.values() for pc, i in r.insns.items() for n in range(2, i.length, 2)}
        for r in list(routines.values()):
            for i in r.insns.values():
                pending.extend(p for p in jump_table_targets(image, i) if p not in routines)
        candidates = sorted(code_constants(image, routines.values()) - starts - inside - tried)
        for pc in candidates:
            tried.add(pc)
            new_roots = set()
            routine = build_routine(image, pc, decoded, new_roots, timing)
            if routine.insns and not any(i.op in ("illegal", "linea", "linef") or i.addr in inside
                                         for i in routine.insns.values()):
                routines[pc] = routine
                pending.extend(sorted(p for p in new_roots if p not in routines))
        pending = sorted(set(pending) - set(routines))
        # Accepted candidates may load further code addresses: go on until nothing is new.
        if pending or candidates:
            continue
        # Last, once: code that only pointers held in the image lead to (tables of handlers,
        # records with handler fields, callbacks passed as immediates). Each must look like the
        # start of a function; one that is data after all costs a routine that never runs.
        if data_pointers is None:
            data_pointers = image_code_pointers(image)
            entries = {pc for r in routines.values() for pc in r.entries}
            for pc in sorted(data_pointers - entries - inside - tried):
                tried.add(pc)
                if not looks_like_code(image, pc, decoded, timing):
                    continue
                new_roots = set()
                routine = build_routine(image, pc, decoded, new_roots, timing)
                if routine.insns and not any(i.op in ("illegal", "linea", "linef") or i.addr in inside
                                             for i in routine.insns.values()):
                    routines[pc] = routine
                    pending.extend(sorted(p for p in new_roots if p not in routines))
            pending = sorted(set(pending) - set(routines))
        if not pending:
            break
    routines = _share(image, routines, decoded, timing)
    return [routines[k] for k in sorted(routines)]


def _share(image: Image, routines: dict, decoded: dict, timing) -> dict:
    """Rebuilds the routines so that code several of them reach is translated once: a branch
    to another routine's root leaves through pc, and code that two regions share and that some
    region branches into from code of its own becomes a root itself. Less generated code, at
    the price of a dispatch at each such seam."""
    roots = set(routines)
    previous = None
    for _ in range(16):
        stops = frozenset(roots)
        # Falling through into a short routine goes on: a few instructions translated twice cost
        # less than a dispatch at the seam.
        fall_stops = frozenset(pc for pc in roots if pc not in routines or len(routines[pc].insns) > SHORT_ROUTINE)
        routines = {root: build_routine(image, root, decoded, set(), timing, stops, fall_stops)
                    for root in sorted(roots)}
        owners = {}
        for r in routines.values():
            for pc in r.insns:
                owners[pc] = owners.get(pc, 0) + 1
        joins = set()
        for r in routines.values():
            for i in r.insns.values():
                if (i.op in ("bra", "bcc", "dbcc", "jmp") and i.target in r.insns
                        and owners[i.target] > 1 and owners[i.addr] == 1):
                    joins.add(i.target)
        if not joins - roots and fall_stops == previous:
            break
        roots |= joins
        previous = fall_stops
    return routines


def jump_table_targets(image: Image, i: Insn) -> list:
    """Case labels of a table of word offsets that directly follows a JMP (d8,PC,Xn) whose
    base is the table itself, as compilers lay out dense switches. The table ends at the first
    entry whose label would not lie beyond it."""
    if i.op != "jmp" or i.dst.mode != "pcindex" or i.dst.pc_base + i.dst.disp != i.next:
        return []
    base, targets = i.next, []
    at = base
    while True:
        offset = image.read16(at)
        offset -= 0x10000 if offset & 0x8000 else 0
        target = base + offset
        if target <= at + 2 or target % 2 or not image.holds(target):
            return targets
        targets.append(target)
        at += 2


def code_constants(image: Image, routines) -> set:
    """Even image addresses that instructions load as constants into address registers or
    onto the stack (LEA, PEA, MOVEA.L #, MOVE.L # to An): candidates for function pointers."""
    found = set()
    for r in routines:
        for i in r.insns.values():
            value = None
            if i.op in ("lea", "pea") and i.src.mode in ("absw", "absl", "pcdisp"):
                value = i.src.absolute()
            elif i.op == "movea" and i.size == 4 and i.src.mode == "imm":
                value = i.src.value
            if value is not None and value >= 0x400 and value % 2 == 0 and image.holds(value):
                found.add(value)
    return found


def image_code_pointers(image: Image) -> set:
    """Even addresses inside the image that some long of it holds, at any even offset (the
    68000 aligns longs to words): the values of pointer tables and records in constant data, and
    of immediates such as MOVE.L #handler,-(SP). Addresses in the exception vector table are
    left out; its own longs are read as vectors."""
    data = image.data
    found = set()
    for at in range(0, len(data) - 3, 2):
        value = int.from_bytes(data[at:at + 4], "big")
        if value >= POINTER_FLOOR and value % 2 == 0 and image.holds(value):
            found.add(value)
    return found


def looks_like_code(image: Image, pc: int, decoded: dict, timing) -> bool:
    """Whether the straight-line run from pc is valid instructions that end in an unconditional
    branch, a jump or a return within a function-sized stretch."""
    for _ in range(POINTER_RUN_LIMIT):
        if not image.holds(pc):
            return False
        i = decode_at(image, pc, decoded, timing)
        if i.op in ("illegal", "linea", "linef"):
            return False
        if i.op in ("bra", "jmp", "rts", "rte", "rtr"):
            return True
        pc = i.next
    return False


def table_pairs(routines) -> list:
    """One routine per listed pc: the routine rooted there, else the first that lists it."""
    owner = {}
    for r in routines:
        for pc in sorted(r.entries):
            if pc == r.root or pc not in owner:
                owner[pc] = r
    return sorted(owner.items())


def emit_routine(r: Routine, timing: Timing, support: set) -> str:
    region = set(r.insns)
    lines = [f"void {r.name}() {{", "    CpuContext& ctx = active_context;", "    switch (ctx.pc) {"]
    for pc in sorted(region):
        lines.append(f"    case {hx(pc)}: goto L_{pc:06X};")
    lines += ["    default: routine_entry_fatal(ctx.pc);", "    }"]
    addrs = sorted(region)
    for n, pc in enumerate(addrs):
        i = r.insns[pc]
        em = Emitter(timing, support)

        def jump(target, backward, em=em):
            if target in region:
                if backward:
                    em.out(f"if (ctx.cycles < ctx.deadline) goto L_{target:06X};")
                    em.out(f"ctx.pc = {hx(target)}; return;")
                else:
                    em.out(f"goto L_{target:06X};")
            else:
                em.out(f"ctx.pc = {hx(target)}; return;")

        flow = emit_insn(em, i, region, jump)
        words = " ".join(f"{w:04X}" for w in i.words)
        lines.append(f"L_{pc:06X}:  // ${pc:06X}  {words:<24} {i.text}")
        lines.append("  {")
        lines += em.lines
        following = addrs[n + 1] if n + 1 < len(addrs) else None
        if flow == Flow.FALL and following != i.next:
            lines.append(f"    ctx.pc = {hx(i.next)}; return;")
        lines.append("  }")
    lines.append("}")
    return "\n".join(lines) + "\n"


HEADER = """\
// Generated by tools/recompile.py from {image} ({program} program). Do not edit: rerun the tool.
#include <bit>
#include <cstdint>
#include <cstring>

#include "board/cpu.h"
#include "board/translated.h"

using namespace vornak;
"""


def translate(program: str, image_path: str, out_dir: str, shards: int, entry_files,
              prefix: str = None) -> dict:
    started = time.time()
    with open(image_path, "rb") as f:
        image = Image(f.read())
    extra = set()
    for path in entry_files:
        extra |= read_entry_file(path, program)
    timing = Timing.load()
    routines = discover(image, extra, timing)
    prefix = prefix or program
    for r in routines:
        r.name = f"tr_{prefix}_{r.root:06X}"
    pairs = table_pairs(routines)

    os.makedirs(out_dir, exist_ok=True)
    for name in os.listdir(out_dir):
        if re.fullmatch(rf"{prefix}_(shard\d+|table)\.cpp", name):
            os.remove(os.path.join(out_dir, name))
    image_name = os.path.basename(image_path)
    sizes = []
    for s in range(shards):
        members = routines[s::shards]
        support = set()
        bodies = [emit_routine(r, timing, support) for r in members]
        text = HEADER.format(image=image_name, program=program)
        if support:
            text += "\nnamespace {\n\n" + source_for(support) + "\n}  // namespace\n"
        text += "\n" + "\n".join(bodies)
        path = os.path.join(out_dir, f"{prefix}_shard{s}.cpp")
        with open(path, "w") as f:
            f.write(text)
        sizes.append(len(text))

    table = HEADER.format(image=image_name, program=program) + "\n"
    table += "".join(f"void {r.name}();\n" for r in routines)
    table += f"\nextern const TranslatedEntry translated_{prefix}_table[] = {{\n"
    table += "".join(f"    {{{hx(pc)}, reinterpret_cast<uint64_t>(&{r.name})}},\n" for pc, r in pairs)
    table += "};\n"
    table += f"extern const uint64_t translated_{prefix}_count = {len(pairs)};\n"
    with open(os.path.join(out_dir, f"{prefix}_table.cpp"), "w") as f:
        f.write(table)
    return {"routines": len(routines), "pairs": len(pairs), "shard_bytes": sizes,
            "seconds": time.time() - started}


# A section header of the fallback report: "CPU 1 (subx)".
REPORT_SECTION = re.compile(r"^CPU \d+ \((\w+)\)\s*$")


def read_entry_file(path: str, program: str = None) -> set:
    """Entry pcs from a text file: every token like $001234 or 0x1234. A fallback report lists
    each CPU's pcs under its own "CPU n (name)" header; from such a file only the section of
    `program` is taken, since the other CPUs' addresses mean other code."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    is_report = any(REPORT_SECTION.match(line) for line in lines)
    pcs = set()
    section = None
    for line in lines:
        header = REPORT_SECTION.match(line)
        if header:
            section = header.group(1)
            continue
        if is_report and section != program:
            continue
        for m in re.finditer(r"(?:\$|0x)([0-9A-Fa-f]{1,6})\b", line):
            pcs.add(int(m.group(1), 16) & 0xFFFFFE)
    return pcs


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description="Translate a 68000 program into C++ routines.")
    ap.add_argument("program", choices=sorted(PROGRAMS))
    ap.add_argument("image")
    ap.add_argument("--out", default=os.path.join(REPO, "translated"))
    ap.add_argument("--shards", type=int, default=None)
    ap.add_argument("--entries", action="append", default=[], help="file of extra entry pcs")
    ap.add_argument("--prefix", default=None,
                    help="name the files, routines and table with this instead of the program "
                         "(for test fixtures that are linked side by side)")
    args = ap.parse_args(argv)
    shards = args.shards or PROGRAMS[args.program]
    if shards < 1:
        ap.error("--shards must be at least 1")
    try:
        stats = translate(args.program, args.image, args.out, shards, args.entries, args.prefix)
    except OSError as e:
        print(f"recompile: {e}", file=sys.stderr)
        return 1
    print(f"recompile: {args.program}: {stats['routines']} routines, {stats['pairs']} entry pcs, "
          f"{shards} shards ({sum(stats['shard_bytes']) // 1024} KB) in {stats['seconds']:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
