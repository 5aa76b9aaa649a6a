#!/usr/bin/env python3
"""Writes a C++ unit of translated routines, one per sampled reference case, with the cases'
initial and final states, for the translated-routine reference test.

    gen_refdata_routines.py REFDATA_M68000_DIR OUTPUT.cpp [CASES_PER_FILE]

Each routine is the translation of the case's single instruction, made by the same emitter and
timing table as tools/recompile.py. A missing reference folder yields a unit without cases.
"""

import os
import sys

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

import recompile  # noqa: E402
import refdata68k  # noqa: E402
from m68k_decode import decode  # noqa: E402
from m68k_emit import Emitter, Untranslatable, emit_insn  # noqa: E402
from m68k_timing import Timing  # noqa: E402

# The routine contract fixes these charges where they differ from the 68000 (exception entry
# adds 34 after the instruction's own charge; divisions charge their worst case).
CONTRACT_CLOCKS = {"trap", "linea", "linef", "illegal", "divs", "divu", "chk"}


def excluded(insn, case) -> bool:
    # Overflowing signed divisions: translated code sets V and keeps N, Z, C and the register,
    # where the 68000 leaves N and Z in states the manual calls undefined. (An overflowing DIVU
    # leaves N set and Z clear, as the 68000 does, so those cases are compared.)
    if insn.op == "divs" and case.final.regs[17] & 0x2:
        return True
    # The 24-bit reference bus aliases on our 21-bit map when two listed words share the low
    # 21 address bits.
    for state in (case.initial, case.final):
        seen = {}
        for addr, _ in state.memory:
            low = addr & 0x1FFFFE
            if seen.setdefault(low, addr) != addr:
                return True
    return False


def main() -> int:
    folder, output = sys.argv[1], sys.argv[2]
    per_file = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    timing = Timing.load()
    routines, cases = [], []
    files = sorted(f for f in os.listdir(folder) if f.endswith(".bin")) if os.path.isdir(folder) else []
    for fname in files:
        taken = 0
        for n, case in enumerate(refdata68k.read_cases(os.path.join(folder, fname))):
            if taken >= per_file:
                break
            if case.address_error:
                continue
            memory = dict(case.initial.memory)
            pc = (case.initial.regs[18] - 4) & 0xFFFFFF
            insn = decode(lambda a: memory.get(a & 0xFFFFFE, 0), pc)
            if not insn.translatable or excluded(insn, case):
                continue
            r = recompile.Routine(pc)
            r.insns[pc] = insn
            r.name = f"tr_ref_{len(routines)}"
            support = set()
            try:
                body = recompile.emit_routine(r, timing, support)
            except Untranslatable:
                continue
            routines.append((r.name, body, support))
            cases.append((fname, n, case, insn, r.name))
            taken += 1

    out = [recompile.HEADER.format(image="the reference cases", program="reference")]
    out.append('#include "refdata_cases.h"\n')
    kinds = set().union(*(s for _, _, s in routines)) if routines else set()
    if kinds:
        from m68k_support import source_for
        out.append("namespace {\n" + source_for(kinds) + "}  // namespace\n")
    for _, body, _ in routines:
        out.append(body)
    out.append("namespace {\n")
    for k, (fname, n, case, insn, name) in enumerate(cases):
        for tag, state in (("i", case.initial), ("f", case.final)):
            words = ", ".join(f"0x{a:X}u, 0x{w:X}u" for a, w in state.memory) or "0u"
            out.append(f"const uint32_t mem_{tag}{k}[] = {{{words}}};\n")
    out.append("}  // namespace\n\nextern const RefRoutineCase ref_routine_cases[] = {\n")
    for k, (fname, n, case, insn, name) in enumerate(cases):
        init = ", ".join(f"0x{v:X}u" for v in case.initial.regs)
        fin = ", ".join(f"0x{v:X}u" for v in case.final.regs)
        check = "false" if insn.op in CONTRACT_CLOCKS else "true"
        # A stopped 68000 has not fetched ahead: its pc is the next instruction itself. (A STOP
        # in user mode does not stop: it takes a privilege violation.)
        stopped = insn.op == "stop" and case.initial.regs[17] & 0x2000
        pc_offset = 0 if stopped else 4
        label = f"{fname} #{n} {case.name}".replace("\\", "/").replace('"', "'")
        out.append(f'    {{"{label}", {{{init}}}, {{{fin}}}, mem_i{k}, {len(case.initial.memory)}, '
                   f"mem_f{k}, {len(case.final.memory)}, {case.clocks}u, {check}, {pc_offset}, &{name}}},\n")
    if not cases:
        out.append('    {"", {}, {}, nullptr, 0, nullptr, 0, 0, false, 0, nullptr},\n')
    out.append("};\n")
    out.append(f"extern const size_t ref_routine_case_count = {len(cases)};\n")
    with open(output, "w") as f:
        f.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
