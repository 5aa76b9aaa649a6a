"""Instruction clocks for translated code, read from the interpreter kit's clock table.

The table (platform/core68k/clocks.txt) is the one source of 68000 timing, shared with the
interpreter. The few charges below that are not in it are fixed by the routine contract: the
translated divisions charge their worst case before testing the divisor, and TRAP and line A/F
words charge their own clocks before the exception entry adds its 34.
"""

import os

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLOCK_TABLE = os.path.join(REPO, "platform", "core68k", "clocks.txt")

EA_INDEX = {"d": 0, "a": 1, "ind": 2, "postinc": 3, "predec": 4, "disp": 5, "index": 6, "absw": 7,
            "absl": 8, "pcdisp": 9, "pcindex": 10, "imm": 11}

DIVS_W_CHARGE = 158      # DIVS.W <ea>,Dn: worst case, plus the operand's address time
DIVU_W_CHARGE = 140      # DIVU.W <ea>,Dn
TRAP_CHARGE = 4          # TRAP #n, before the exception entry
LINE_AF_CHARGE = 4       # line A and line F words
ILLEGAL_CHARGE = 0


def read_clock_table(path: str = CLOCK_TABLE) -> dict:
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            values = [int(v) for v in line[1:]]
            table[line[0]] = values[0] if len(values) == 1 else values
    return table


class Timing:
    def __init__(self, table: dict):
        self.t = table

    @classmethod
    def load(cls, path: str = CLOCK_TABLE) -> "Timing":
        return cls(read_clock_table(path))

    def ea(self, ea, size: int) -> int:
        return self.t["ea_l" if size == 4 else "ea_bw"][EA_INDEX[ea.mode]]

    def shift_per_count(self) -> int:
        return self.t["shift_per_count"]

    def mul_per_bit(self) -> int:
        return self.t["mul_per_bit"]

    def movem_per_register(self, i) -> int:
        return self.t["movem_per_reg_l" if i.size == 4 else "movem_per_reg_w"]

    def cycles(self, i, outcome=None) -> int:
        """Clocks of instruction i; for branches, DBcc and Scc on a register, of the given
        outcome. Data-dependent parts (shift counts, multiplier bits, MOVEM registers) are
        added by the emitted code."""
        t = self.t
        op, size = i.op, i.size
        long = size == 4
        bw = "l" if long else "bw"
        src, dst = i.src, i.dst
        if op == "move":
            return t["move_base"] + self.ea(src, size) + t["move_dst_" + bw][EA_INDEX[dst.mode]]
        if op == "movea":
            return t["movea_base"] + self.ea(src, size)
        if op == "moveq":
            return t["moveq"]
        if op in ("add", "sub", "and", "or", "cmp", "eor"):
            if dst.mode == "d":
                if op == "eor":
                    return t["eor_dn_dn_" + bw]
                if not long:
                    return t["alu_ea_dn_bw"] + self.ea(src, size)
                if op == "cmp":
                    return t["cmp_ea_dn_l"] + self.ea(src, size)
                reg = src.mode in ("d", "a", "imm")
                return t["alu_ea_dn_l_reg" if reg else "alu_ea_dn_l"] + self.ea(src, size)
            return t["alu_dn_mem_" + bw] + self.ea(dst, size)
        if op in ("adda", "suba"):
            if not long:
                return t["adda_w"] + self.ea(src, size)
            reg = src.mode in ("d", "a", "imm")
            return t["adda_l_reg" if reg else "adda_l"] + self.ea(src, size)
        if op == "cmpa":
            return t["cmpa"] + self.ea(src, size)
        if op in ("addi", "subi", "ori", "andi", "eori"):
            if dst.mode == "d":
                return t["imm_dn_" + bw]
            return t["imm_mem_" + bw] + self.ea(dst, size)
        if op == "cmpi":
            if dst.mode == "d":
                return t["cmpi_dn_" + bw]
            return t["cmpi_mem_" + bw] + self.ea(dst, size)
        if op in ("addq", "subq"):
            if dst.mode == "d":
                return t["quick_dn_" + bw]
            if dst.mode == "a":
                return t["quick_an"]
            return t["quick_mem_" + bw] + self.ea(dst, size)
        if op in ("clr", "neg", "negx", "not"):
            if dst.mode == "d":
                return t["single_dn_" + bw]
            return t["single_mem_" + bw] + self.ea(dst, size)
        if op == "tst":
            return t["tst"] + self.ea(dst, size)
        if op == "scc":
            if dst.mode == "d":
                return t["scc_dn_true" if outcome == "true" else "scc_dn_false"]
            return t["scc_mem"] + self.ea(dst, 1)
        if op in ("swap", "ext", "exg", "rts", "rtr", "rte", "link", "unlk", "nop", "stop", "bsr"):
            return t[op]
        if op in ("addx", "subx"):
            return t[("addx_dn_" if dst.mode == "d" else "addx_mem_") + bw]
        if op == "cmpm":
            return t["cmpm_" + bw]
        if op in ("asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"):
            if dst.mode != "d":
                return t["shift_mem"] + self.ea(dst, 2)
            base = t["shift_dn_" + bw]
            if src.mode == "imm":
                return base + t["shift_per_count"] * i.count
            return base
        if op in ("btst", "bchg", "bclr", "bset"):
            return self._bit(i)
        if op in ("mulu", "muls"):
            return t["mul_base"] + self.ea(src, 2)
        if op == "divs":
            return DIVS_W_CHARGE + self.ea(src, 2)
        if op == "divu":
            return DIVU_W_CHARGE + self.ea(src, 2)
        if op == "chk":
            return t["chk_no_trap"] + self.ea(src, 2)
        if op in ("lea", "pea", "jmp", "jsr"):
            return t[op][EA_INDEX[(src or dst).mode]]
        if op == "bra":
            return t["bcc_taken"]
        if op == "bcc":
            if outcome == "taken":
                return t["bcc_taken"]
            return t["bcc_b_not_taken" if size == 1 else "bcc_w_not_taken"]
        if op == "dbcc":
            return t[{"true": "dbcc_true", "taken": "dbcc_taken", "expired": "dbcc_expired"}[outcome]]
        if op in ("movem_store", "movem_load"):
            key = "movem_to_mem" if op == "movem_store" else "movem_to_reg"
            return t[key][EA_INDEX[(dst if op == "movem_store" else src).mode]]
        if op == "trap":
            return TRAP_CHARGE
        if op in ("linea", "linef"):
            return LINE_AF_CHARGE
        if op == "illegal":
            return ILLEGAL_CHARGE
        raise KeyError(f"no clocks for {op}")

    def _bit(self, i) -> int:
        t = self.t
        op, src, dst = i.op, i.src, i.dst
        dynamic = src.mode == "d"
        if dst.mode == "d":
            if op == "btst":
                return t["btst_dn_dyn" if dynamic else "btst_dn_imm"]
            key = ("bclr_dn_" if op == "bclr" else "bchg_dn_") + ("dyn" if dynamic else "imm")
            extra = 0
            if not dynamic and (src.value & 31) >= 16:
                extra = t["bit_dn_high"]
            return t[key] + extra
        if op == "btst":
            if dynamic and dst.mode == "imm":
                return t["btst_imm_dyn"]
            return t["btst_mem_dyn" if dynamic else "btst_mem_imm"] + self.ea(dst, 1)
        return t["bchg_mem_dyn" if dynamic else "bchg_mem_imm"] + self.ea(dst, 1)

    def bit_dn_high(self) -> int:
        return self.t["bit_dn_high"]
