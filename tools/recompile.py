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
call ends a path; the code such jumps reach is found from jump tables (word or byte offsets
from the table or from another base, as many entries as a bound check in front of the jump
admits; runs of BRA instructions that an index jumps into), from code addresses that
instructions load, and last from every long in the image that points at an even address inside
it above the exception vectors whose code passes a test that tells code from data
(looks_like_code: pointer tables and records of handlers in constant data, callbacks, long
immediates). Code any of these finds is searched in turn until nothing new appears. Pcs from
--entries that no region holds become roots, lowest first; those that a region holds become
entries of its routine. Each root becomes one routine whose region is the code reachable from it
without calls (up to a size limit); the table lists the roots, the address after every STOP,
call and TRAP, every backward-branch target and the listed pcs.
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
POINTER_FLOOR = 0x100       # below: the exception vectors that discovery reads, never code
RUN_LIMIT = 1024            # instructions looks_like_code follows before it gives up on an exit
TABLE_LIMIT = 1024          # entries of a jump table at most
DATA_WORDS = ("illegal", "linea", "linef")  # words that end a guess that a pointer leads to code
EXITS = ("bra", "jmp", "rts", "rtr", "rte")   # never continue at the next instruction


class Image:
    def __init__(self, data: bytes):
        self.data = data

    def read16(self, addr: int) -> int:
        addr &= 0xFFFFFE
        if addr + 1 < len(self.data):
            return self.data[addr] << 8 | self.data[addr + 1]
        return 0xFFFF

    def read8(self, addr: int) -> int:
        return self.data[addr] if 0 <= addr < len(self.data) else 0xFF

    def read32(self, addr: int) -> int:
        return self.read16(addr) << 16 | self.read16(addr + 2)

    def holds(self, addr: int) -> bool:
        """Whether addr can be a pc of a routine: inside the image and even (an odd routine
        start would take its even neighbour's slot of the routine vector, indexed by pc >> 1)."""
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
    return i.op not in EXITS + DATA_WORDS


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
    extra = sorted(pc for pc in extra_entries if image.holds(pc))
    routines = {}
    scanned = set()            # roots whose code was searched for jump tables and code constants
    tried = set()              # candidate pointers already judged
    stages = ["data pointers", "listed entries"]
    pending = sorted(roots)
    while True:
        _grow(image, routines, pending, decoded, timing)
        # Then the code that only computed jumps and calls reach: case labels of jump tables,
        # and code addresses loaded as constants (function pointers). Only code not searched
        # before is searched, every routine once, whichever pass accepted it.
        fresh = [routines[root] for root in sorted(set(routines) - scanned)]
        scanned.update(r.root for r in fresh)
        starts = {pc for r in routines.values() for pc in r.insns}
        inside = _inside(routines)
        def judge(pc):
            return _code_routine(image, pc, decoded, timing, inside, starts, True, set()) is not None
        for r in fresh:
            for i in r.insns.values():
                pending.extend(p for p in computed_jump_targets(image, i, r.insns, judge) if p not in routines)
        candidates = sorted(code_constants(image, fresh) - starts - inside - tried)
        tried.update(candidates)
        pending.extend(_accept(image, routines, candidates, decoded, timing, inside, starts, False))
        pending = sorted(set(pending) - set(routines))
        if pending or len(routines) > len(scanned):
            continue
        if not stages:
            break
        stage = stages.pop(0)
        if stage == "data pointers":
            # Code that only pointers held in the image lead to (tables of handlers, records
            # with handler fields, callbacks passed as immediates). Each must look like code
            # (looks_like_code); one that is data after all costs a routine that never runs.
            entries = {pc for r in routines.values() for pc in r.entries}
            candidates = sorted(image_code_pointers(image) - entries - inside - tried)
            tried.update(candidates)
            pending.extend(_accept(image, routines, candidates, decoded, timing, inside, starts, True))
        else:
            # Listed pcs that no region holds yet, lowest first: each becomes a root, and the
            # listed pcs its code reaches become its entries below instead of routines of their own.
            for pc in extra:
                if pc not in starts:
                    new_roots = set()
                    routine = build_routine(image, pc, decoded, new_roots, timing)
                    if routine.insns:
                        routines[pc] = routine
                        starts.update(routine.insns)
                    pending.extend(new_roots)
        pending = sorted(set(pending) - set(routines))
    routines = _share(image, routines, decoded, timing)
    # A listed pc is an entry of every routine that holds it; the table takes the routine rooted
    # there, else the lowest-rooted one (table_pairs).
    listed = set(extra)
    for r in routines.values():
        r.entries |= listed & r.insns.keys()
    return [routines[k] for k in sorted(routines)]


def _grow(image: Image, routines: dict, pending: list, decoded: dict, timing):
    """Builds a routine for every pending root and for the roots that their code reaches."""
    while pending:
        root = pending.pop()
        if root in routines:
            continue
        new_roots = set()
        routine = build_routine(image, root, decoded, new_roots, timing)
        if routine.insns:
            routines[root] = routine
        pending.extend(sorted(p for p in new_roots if p not in routines))


def _inside(routines: dict) -> set:
    """Addresses of the extension words of every known instruction."""
    return {pc + n for r in routines.values() for pc, i in r.insns.items() for n in range(2, i.length, 2)}


def _accept(image: Image, routines: dict, candidates, decoded: dict, timing, inside: set, starts: set,
            judge: bool) -> list:
    """Makes a routine of each candidate pointer that leads to code (_code_routine; with
    `judge`, looks_like_code must agree first). Returns the roots the accepted routines' code
    reaches."""
    reached = []
    for pc in candidates:
        new_roots = set()
        routine = _code_routine(image, pc, decoded, timing, inside, starts, judge, new_roots)
        if routine is not None:
            routines[pc] = routine
            reached.extend(sorted(p for p in new_roots if p not in routines))
    return reached


def _code_routine(image: Image, pc: int, decoded: dict, timing, inside: set, starts: set, judge: bool,
                  new_roots: set):
    """The routine from pc when its region is code: no data word (_is_data) and no path into
    the middle of a known instruction; else None."""
    if judge and not looks_like_code(image, pc, decoded, timing, starts):
        return None
    routine = build_routine(image, pc, decoded, new_roots, timing)
    if routine.insns and not any(_is_data(i) or i.addr in inside for i in routine.insns.values()):
        return routine
    return None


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


def computed_jump_targets(image: Image, i: Insn, region: dict, judge) -> list:
    """Where a JMP or JSR through (d8,PC,Xn) can lead: the case labels of the table that its
    index selects from (`jump_table`), or the branches of a table of BRA instructions that it
    jumps into. `region` holds the instructions in front of it; `judge` tells whether an
    address leads to code (_code_routine)."""
    if i.op not in ("jmp", "jsr") or i.dst.mode != "pcindex":
        return []
    base = i.dst.pc_base + i.dst.disp
    before = _straight_run_before(i, region)
    index = _index_reg(i.dst)
    shifts, at = _doublings(before, 0, index)
    # A byte offset is sign-extended (EXT.W) before it is used; a word offset is used as read.
    ext = at < len(before) and before[at].op == "ext" and before[at].size == 2 and index == (False, before[at].dst.reg)
    load_at = at + 1 if ext else at
    load = before[load_at] if load_at < len(before) else None
    if (load is not None and load.op == "move" and load.size == (1 if ext else 2) and load.src.mode == "pcindex"
            and index == (False, load.dst.reg)):
        # A table of byte or word offsets read through the index, added to the jump's base.
        table = load.src.pc_base + load.src.disp
        _, bound_at = _doublings(before, load_at + 1, _index_reg(load.src))
        count = _bound(before, bound_at, _index_reg(load.src))
        return jump_table(image, table, load.size, base, shifts, count, None if base == table else judge)
    if base == i.next and shifts <= 1 and not _is_branch(image, base):
        # Word offsets from the table itself, directly behind the jump, as compilers lay them out.
        return jump_table(image, base, 2, base, 0, None)
    return branch_table(image, base, shifts, _bound(before, at, _index_reg(i.dst)))


def _index_reg(ea) -> tuple:
    return (ea.xreg_is_a, ea.xreg)


def _is_branch(image: Image, pc: int) -> bool:
    return image.read16(pc) >> 8 == 0x60


def _straight_run_before(i: Insn, region: dict, limit: int = 8) -> list:
    """The instructions of the region that run straight into i, nearest first."""
    run = []
    at = i.addr
    while len(run) < limit:
        prev = next((region[at - n] for n in range(2, 12, 2)
                     if at - n in region and region[at - n].next == at), None)
        if prev is None or not _flows_on(prev) or prev.op in ("bsr", "jsr"):
            break
        run.append(prev)
        at = prev.addr
    return run


def _doublings(before: list, at: int, reg: tuple) -> tuple:
    """How many ADD.W/ADD.L Dn,Dn of the index register stand at before[at:], and the index
    after them."""
    shifts = 0
    while at < len(before):
        p = before[at]
        if not (p.op == "add" and p.size in (2, 4) and p.src.mode == "d" and p.dst.mode == "d"
                and p.src.reg == p.dst.reg and reg == (False, p.dst.reg)):
            break
        shifts += 1
        at += 1
    return shifts, at


# Conditions of the branch that skips a table jump for an index out of range, by whether the
# compare subtracted the bound from the index (CMP #n,Dx) or the index from the bound (CMP Dx,Dn
# with MOVEQ #n,Dn): the number of entries the table then has is n + 1 or n.
BOUND_BRANCHES = {("index - bound", 2): 1, ("index - bound", 4): 0,      # bhi, bcc (bhs)
                  ("bound - index", 5): 1, ("bound - index", 3): 0}      # bcs, bls


def _bound(before: list, at: int, reg: tuple):
    """The number of table entries that a bound check in front of a table jump admits: an
    unsigned compare of the index register with a constant and a branch away for the larger
    values, or a mask of the index with 2^n - 1 (AND #m or MOVEQ #m,Dn and AND Dn). None when
    there is no such check."""
    if at >= len(before):
        return None
    mask = before[at]
    if mask.op in ("and", "andi") and mask.dst.mode == "d" and reg == (False, mask.dst.reg):
        value = _constant(mask.src, before[at + 1:at + 2])
        count = value + 1 if value is not None and value & (value + 1) == 0 else None
    elif at + 1 < len(before):
        count = _compare_bound(before[at], before[at + 1], before[at + 2:at + 3], reg)
    else:
        count = None
    return count if count is not None and 0 < count <= TABLE_LIMIT else None


def _constant(ea, setters: list):
    """The value of an operand: an immediate, or a data register that the MOVEQ in `setters`
    (the instruction in front) loads."""
    if ea.mode == "imm":
        return ea.value
    if ea.mode == "d" and setters and setters[0].op == "moveq" and setters[0].dst.reg == ea.reg:
        return setters[0].src.value
    return None


def _compare_bound(branch: Insn, cmp: Insn, setters: list, reg: tuple):
    """Entries that CMP and the conditional branch after it admit (BOUND_BRANCHES), or None."""
    if branch.op != "bcc" or cmp.op not in ("cmp", "cmpi") or cmp.dst.mode != "d":
        return None
    if reg == (False, cmp.dst.reg):
        order, constant = "index - bound", _constant(cmp.src, setters)
    elif cmp.src.mode == "d" and reg == (False, cmp.src.reg):
        order, constant = "bound - index", _constant(cmp.dst, setters)
    else:
        return None
    if constant is None or (order, branch.cond) not in BOUND_BRANCHES:
        return None
    return constant + BOUND_BRANCHES[(order, branch.cond)]


def jump_table(image: Image, table: int, size: int, base: int, shifts: int, count, judge=None) -> list:
    """Case labels from a table of signed byte or word offsets at `table`, each shifted left by
    `shifts` and added to `base`. With a count from a bound check the table has that many
    entries. Without one, a table that is its own base ends at the first entry whose label
    would not lie beyond it (a label right behind the entry is its last); one with another base
    (`judge` given) at the first entry that is one of its labels or whose label does not lead to
    code."""
    targets = []
    for n in range(count if count is not None else TABLE_LIMIT):
        at = table + n * size
        raw = image.read8(at) if size == 1 else image.read16(at)
        offset = raw - (1 << 8 * size if raw >> (8 * size - 1) else 0)
        target = base + (offset << shifts)
        if count is None and judge is None and (target < at + size or not image.holds(target)):
            break
        if count is None and judge is not None and (at in targets or not judge(target)):
            break
        targets.append(target)       # an odd or outside label makes no routine
        if count is None and judge is None and target == at + size:
            break                    # the label right behind this entry ends the table
    return targets


def branch_table(image: Image, table: int, shifts: int, count) -> list:
    """The entries of a table of BRA instructions that a jump indexes, each 1 << shifts bytes
    long (BRA.S, or BRA.W when the index is doubled twice): the jump lands on one of them. With
    a count from a bound check the table has that many; without one it ends at the first word
    that is no BRA of the table's size, or where an earlier entry's label begins."""
    if shifts not in (1, 2):
        return []
    stride = 1 << shifts
    entries, labels = [], set()
    for n in range(count if count is not None else TABLE_LIMIT):
        at = table + n * stride
        word = image.read16(at)
        short = word & 0xFF != 0
        if not image.holds(at) or at in labels or not _is_branch(image, at) or short != (stride == 2):
            break
        disp = word & 0xFF if short else image.read16(at + 2)
        bits = 8 if short else 16
        target = at + 2 + disp - (1 << bits if disp >> (bits - 1) else 0)
        if target % 2 or not image.holds(target):
            break
        entries.append(at)
        labels.add(target)
    return entries


def code_constants(image: Image, routines) -> set:
    """Even image addresses that instructions load as constants into address registers or
    onto the stack (LEA, PEA, MOVEA.L #): candidates for function pointers. A long immediate
    moved elsewhere (into a data register, or into the memory where a state machine keeps its
    next state) is a long of the image, which image_code_pointers finds."""
    found = set()
    for r in routines:
        for i in r.insns.values():
            value = None
            if i.op in ("lea", "pea") and i.src.mode in ("absw", "absl", "pcdisp"):
                value = i.src.absolute()
            elif i.op == "movea" and i.size == 4 and i.src.mode == "imm":
                value = i.src.value
            if value is not None and is_code_address(image, value):
                found.add(value)
    return found


def is_code_address(image: Image, value: int) -> bool:
    """Whether a constant can be a routine's start: inside the image, even (Image.holds) and
    above the exception vectors that discovery reads as vectors."""
    return value >= POINTER_FLOOR and image.holds(value)


def image_code_pointers(image: Image) -> set:
    """Even addresses inside the image that some long of it holds, at any even offset (the
    68000 aligns longs to words): the values of pointer tables and records in constant data, and
    of immediates such as MOVE.L #handler,-(SP). Addresses in the exception vector table are
    left out; its own longs are read as vectors."""
    data = image.data
    found = set()
    for at in range(0, len(data) - 3, 2):
        value = int.from_bytes(data[at:at + 4], "big")
        if is_code_address(image, value):
            found.add(value)
    return found


def _is_data(i: Insn) -> bool:
    """An illegal, line A or line F word, or the all-zero word pair (ORI.B #0,D0, which does
    nothing and is what blank data decodes as)."""
    return i.op in DATA_WORDS or i.words[:2] == [0, 0]


def looks_like_code(image: Image, pc: int, decoded: dict, timing, starts: set) -> bool:
    """Whether the straight-line run from pc reads as code: valid instructions, none of them
    data words (_is_data), none covering the start of a known instruction with its extension
    words, every constant branch target inside the image and even, up to an exit (an
    unconditional branch, a jump or a return)."""
    for _ in range(RUN_LIMIT):
        if not image.holds(pc):
            return False
        i = decode_at(image, pc, decoded, timing)
        if _is_data(i) or any(pc + n in starts for n in range(2, i.length, 2)):
            return False
        if i.target is not None and not image.holds(i.target):
            return False
        if i.op in EXITS:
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
