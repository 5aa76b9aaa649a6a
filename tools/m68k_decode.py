"""68000 instruction decoder for the translator.

decode(read16, addr) returns an Insn describing the instruction at addr: its length, operands,
disassembly text and how it affects control flow. Instructions the translator does not handle
still decode (so that their length is known); they are marked `translatable = False` and the
translator leaves them to the interpreter.
"""

from dataclasses import dataclass, field
from typing import Callable, List, Optional

SIZE_NAMES = {1: "b", 2: "w", 4: "l"}
COND_NAMES = ["t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"]


@dataclass
class EA:
    """An effective address. mode is one of: d a ind postinc predec disp index absw absl pcdisp
    pcindex imm."""
    mode: str
    reg: int = 0
    disp: int = 0             # displacement (signed) for disp/index/pcdisp/pcindex
    xreg_is_a: bool = False   # index register kind
    xreg: int = 0
    xlong: bool = False       # index register used as a long
    value: int = 0            # immediate value, or absolute address
    pc_base: int = 0          # pc of the extension word, for pc-relative modes

    def is_reg(self) -> bool:
        return self.mode in ("d", "a")

    def is_mem(self) -> bool:
        return not self.is_reg() and self.mode != "imm"

    def absolute(self) -> Optional[int]:
        """The constant address of the operand, when it has one."""
        if self.mode in ("absw", "absl"):
            return self.value & 0xFFFFFFFF
        if self.mode == "pcdisp":
            return (self.pc_base + self.disp) & 0xFFFFFFFF
        return None

    def text(self) -> str:
        xr = ("a" if self.xreg_is_a else "d") + str(self.xreg) + (".l" if self.xlong else ".w")
        m = self.mode
        if m == "d":
            return f"d{self.reg}"
        if m == "a":
            return f"a{self.reg}" if self.reg != 7 else "sp"
        if m == "ind":
            return f"(a{self.reg})"
        if m == "postinc":
            return f"(a{self.reg})+"
        if m == "predec":
            return f"-(a{self.reg})"
        if m == "disp":
            return f"{self.disp}(a{self.reg})"
        if m == "index":
            return f"{self.disp}(a{self.reg},{xr})"
        if m == "absw":
            return f"${self.value & 0xFFFFFFFF:x}.w"
        if m == "absl":
            return f"${self.value:x}.l"
        if m == "pcdisp":
            return f"${(self.pc_base + self.disp) & 0xFFFFFFFF:x}(pc)"
        if m == "pcindex":
            return f"{self.disp}(pc,{xr})"
        if m == "imm":
            return f"#${self.value:x}"
        raise ValueError(m)


@dataclass
class Insn:
    addr: int
    length: int
    op: str                    # operation name, e.g. "add", "move", "bcc"
    size: int = 0              # operand size in bytes (0 when none)
    src: Optional[EA] = None
    dst: Optional[EA] = None
    cond: int = 0              # condition for bcc/dbcc/scc
    target: Optional[int] = None  # constant branch/jump/call target
    count: int = 0             # immediate shift/quick count, trap number
    regmask: int = 0           # movem register mask
    words: List[int] = field(default_factory=list)
    translatable: bool = True
    text: str = ""

    @property
    def next(self) -> int:
        return self.addr + self.length


class DecodeError(Exception):
    pass


def sext(value: int, bits: int) -> int:
    sign = 1 << (bits - 1)
    value &= (1 << bits) - 1
    return value - (1 << bits) if value & sign else value


class _Reader:
    def __init__(self, read16: Callable[[int], int], addr: int):
        self.read16 = read16
        self.addr = addr
        self.pos = addr
        self.words: List[int] = []

    def word(self) -> int:
        w = self.read16(self.pos) & 0xFFFF
        self.words.append(w)
        self.pos += 2
        return w

    def long(self) -> int:
        hi = self.word()
        return (hi << 16) | self.word()


# Which EA modes an operand may use, as sets of mode names.
ALL = {"d", "a", "ind", "postinc", "predec", "disp", "index", "absw", "absl", "pcdisp", "pcindex", "imm"}
DATA = ALL - {"a"}
MEMORY = ALL - {"d", "a"}
CONTROL = {"ind", "disp", "index", "absw", "absl", "pcdisp", "pcindex"}
ALTERABLE = {"d", "a", "ind", "postinc", "predec", "disp", "index", "absw", "absl"}
DATA_ALT = ALTERABLE - {"a"}
MEM_ALT = ALTERABLE - {"d", "a"}
CONTROL_ALT = CONTROL & ALTERABLE


def _ea(r: _Reader, mode: int, reg: int, size: int, allowed) -> EA:
    if mode == 0:
        ea = EA("d", reg)
    elif mode == 1:
        ea = EA("a", reg)
    elif mode == 2:
        ea = EA("ind", reg)
    elif mode == 3:
        ea = EA("postinc", reg)
    elif mode == 4:
        ea = EA("predec", reg)
    elif mode == 5:
        ea = EA("disp", reg, disp=sext(r.word(), 16))
    elif mode == 6:
        ext = r.word()
        ea = EA("index", reg, disp=sext(ext, 8), xreg_is_a=bool(ext & 0x8000), xreg=(ext >> 12) & 7,
                xlong=bool(ext & 0x800))
    elif reg == 0:
        ea = EA("absw", value=sext(r.word(), 16) & 0xFFFFFFFF)
    elif reg == 1:
        ea = EA("absl", value=r.long())
    elif reg == 2:
        base = r.pos
        ea = EA("pcdisp", disp=sext(r.word(), 16), pc_base=base)
    elif reg == 3:
        base = r.pos
        ext = r.word()
        ea = EA("pcindex", disp=sext(ext, 8), xreg_is_a=bool(ext & 0x8000), xreg=(ext >> 12) & 7,
                xlong=bool(ext & 0x800), pc_base=base)
    elif reg == 4:
        if size == 1:
            ea = EA("imm", value=r.word() & 0xFF)
        elif size == 2:
            ea = EA("imm", value=r.word())
        elif size == 4:
            ea = EA("imm", value=r.long())
        else:
            raise DecodeError("immediate without size")
    else:
        raise DecodeError("bad mode 7 register")
    if ea.mode not in allowed:
        raise DecodeError(f"mode {ea.mode} not allowed")
    return ea


def _imm(r: _Reader, size: int) -> EA:
    return _ea(r, 7, 4, size, {"imm"})


_SIZE_00 = {0: 1, 1: 2, 2: 4}          # size field in bits 6-7
_MOVE_SIZE = {1: 1, 3: 2, 2: 4}        # size field of MOVE in bits 12-13


def decode(read16: Callable[[int], int], addr: int) -> Insn:
    """Decodes the instruction at addr. Words that are not 68000 instructions decode as
    'illegal' (vector 4), 'linea' or 'linef'."""
    r = _Reader(read16, addr)
    w = r.word()
    try:
        insn = _decode(r, w)
    except DecodeError:
        r = _Reader(read16, addr)
        r.word()
        insn = Insn(addr, 2, "illegal")
    insn.addr = addr
    insn.length = r.pos - addr
    insn.words = r.words
    insn.text = disasm(insn)
    return insn


def _decode(r: _Reader, w: int) -> Insn:
    line = w >> 12
    mode = (w >> 3) & 7
    reg = w & 7
    reg9 = (w >> 9) & 7
    opmode = (w >> 6) & 7
    a = r.addr

    if line == 0x0:
        if w & 0x100:
            if mode == 1:  # MOVEP
                size = 4 if w & 0x40 else 2
                disp = sext(r.word(), 16)
                to_mem = bool(w & 0x80)
                ea = EA("disp", reg, disp=disp)
                dn = EA("d", reg9)
                return Insn(a, 0, "movep", size, dn if to_mem else ea, ea if to_mem else dn, translatable=False)
            # dynamic bit operations
            kind = ["btst", "bchg", "bclr", "bset"][(w >> 6) & 3]
            allowed = DATA if kind == "btst" else DATA_ALT
            dst = _ea(r, mode, reg, 1, allowed)
            return Insn(a, 0, kind, 4 if dst.mode == "d" else 1, EA("d", reg9), dst)
        top = (w >> 9) & 7
        if top == 4:  # static bit operations
            kind = ["btst", "bchg", "bclr", "bset"][(w >> 6) & 3]
            bit = r.word() & 0xFF
            allowed = (DATA - {"imm"}) if kind == "btst" else DATA_ALT
            dst = _ea(r, mode, reg, 1, allowed)
            return Insn(a, 0, kind, 4 if dst.mode == "d" else 1, EA("imm", value=bit), dst)
        names = {0: "ori", 1: "andi", 2: "subi", 3: "addi", 5: "eori", 6: "cmpi"}
        if top not in names:
            raise DecodeError("line 0")
        name = names[top]
        sz = (w >> 6) & 3
        if (w & 0x3F) == 0x3C and name in ("ori", "andi", "eori"):
            if sz == 0:
                return Insn(a, 0, name + "_ccr", 1, _imm(r, 1), translatable=False)
            if sz == 1:
                return Insn(a, 0, name + "_sr", 2, _imm(r, 2), translatable=False)
            raise DecodeError("bad ccr/sr op")
        if sz == 3:
            raise DecodeError("bad size")
        size = _SIZE_00[sz]
        src = _imm(r, size)
        allowed = DATA_ALT if name != "cmpi" else DATA_ALT
        dst = _ea(r, mode, reg, size, allowed)
        return Insn(a, 0, name, size, src, dst)

    if line in (1, 2, 3):
        size = _MOVE_SIZE[line]
        src = _ea(r, mode, reg, size, ALL if size != 1 else DATA)
        dmode = (w >> 6) & 7
        if dmode == 1:
            if size == 1:
                raise DecodeError("movea.b")
            return Insn(a, 0, "movea", size, src, EA("a", reg9))
        dst = _ea(r, dmode, reg9, size, DATA_ALT)
        return Insn(a, 0, "move", size, src, dst)

    if line == 4:
        return _decode_line4(r, w)

    if line == 5:
        sz = (w >> 6) & 3
        if sz == 3:
            cond = (w >> 8) & 0xF
            if mode == 1:
                disp = sext(r.word(), 16)
                return Insn(a, 0, "dbcc", 2, EA("d", reg), cond=cond, target=(a + 2 + disp) & 0xFFFFFFFF)
            dst = _ea(r, mode, reg, 1, DATA_ALT)
            return Insn(a, 0, "scc", 1, dst=dst, cond=cond)
        size = _SIZE_00[sz]
        q = reg9 or 8
        dst = _ea(r, mode, reg, size, ALTERABLE)
        if dst.mode == "a" and size == 1:
            raise DecodeError("addq.b to an")
        return Insn(a, 0, "subq" if w & 0x100 else "addq", size, EA("imm", value=q), dst, count=q)

    if line == 6:
        cond = (w >> 8) & 0xF
        disp8 = w & 0xFF
        # A displacement byte of 0xFF is an ordinary -1 on the 68000 (later CPUs read a long).
        disp = sext(r.word(), 16) if disp8 == 0 else sext(disp8, 8)
        target = (a + 2 + disp) & 0xFFFFFFFF
        op = {0: "bra", 1: "bsr"}.get(cond, "bcc")
        return Insn(a, 0, op, 2 if disp8 == 0 else 1, cond=cond, target=target)

    if line == 7:
        if w & 0x100:
            raise DecodeError("moveq")
        return Insn(a, 0, "moveq", 4, EA("imm", value=sext(w & 0xFF, 8) & 0xFFFFFFFF), EA("d", reg9))

    if line in (0x8, 0xC):
        logic = "or" if line == 0x8 else "and"
        if opmode == 3:
            name = "divu" if line == 0x8 else "mulu"
            return Insn(a, 0, name, 2, _ea(r, mode, reg, 2, DATA), EA("d", reg9))
        if opmode == 7:
            name = "divs" if line == 0x8 else "muls"
            return Insn(a, 0, name, 2, _ea(r, mode, reg, 2, DATA), EA("d", reg9))
        if opmode == 4 and mode in (0, 1):
            name = "sbcd" if line == 0x8 else "abcd"
            if mode == 0:
                return Insn(a, 0, name, 1, EA("d", reg), EA("d", reg9), translatable=False)
            return Insn(a, 0, name, 1, EA("predec", reg), EA("predec", reg9), translatable=False)
        if line == 0xC and opmode in (5, 6) and mode in (0, 1) and not (opmode == 6 and mode == 0):
            # EXG
            if opmode == 5:
                kinds = ("d", "d") if mode == 0 else ("a", "a")
            else:
                kinds = ("d", "a")
            return Insn(a, 0, "exg", 4, EA(kinds[0], reg9), EA(kinds[1], reg))
        size = _SIZE_00[opmode & 3]
        if opmode & 4:
            dst = _ea(r, mode, reg, size, MEM_ALT)
            return Insn(a, 0, logic, size, EA("d", reg9), dst)
        src = _ea(r, mode, reg, size, DATA)
        return Insn(a, 0, logic, size, src, EA("d", reg9))

    if line in (0x9, 0xD):
        arith = "sub" if line == 0x9 else "add"
        if opmode in (3, 7):
            size = 2 if opmode == 3 else 4
            return Insn(a, 0, arith + "a", size, _ea(r, mode, reg, size, ALL), EA("a", reg9))
        size = _SIZE_00[opmode & 3]
        if opmode & 4:
            if mode in (0, 1):
                name = arith + "x"
                if mode == 0:
                    return Insn(a, 0, name, size, EA("d", reg), EA("d", reg9))
                return Insn(a, 0, name, size, EA("predec", reg), EA("predec", reg9))
            dst = _ea(r, mode, reg, size, MEM_ALT)
            return Insn(a, 0, arith, size, EA("d", reg9), dst)
        src = _ea(r, mode, reg, size, ALL if size != 1 else DATA)
        return Insn(a, 0, arith, size, src, EA("d", reg9))

    if line == 0xA:
        return Insn(a, 0, "linea")

    if line == 0xB:
        if opmode in (3, 7):
            size = 2 if opmode == 3 else 4
            return Insn(a, 0, "cmpa", size, _ea(r, mode, reg, size, ALL), EA("a", reg9))
        size = _SIZE_00[opmode & 3]
        if opmode & 4:
            if mode == 1:
                return Insn(a, 0, "cmpm", size, EA("postinc", reg), EA("postinc", reg9))
            dst = _ea(r, mode, reg, size, DATA_ALT)
            return Insn(a, 0, "eor", size, EA("d", reg9), dst)
        src = _ea(r, mode, reg, size, ALL if size != 1 else DATA)
        return Insn(a, 0, "cmp", size, src, EA("d", reg9))

    if line == 0xE:
        return _decode_shift(r, w)

    return Insn(a, 0, "linef")


_SHIFT_NAMES = ["as", "ls", "rox", "ro"]


def _decode_shift(r: _Reader, w: int) -> Insn:
    a = r.addr
    left = bool(w & 0x100)
    sz = (w >> 6) & 3
    if sz == 3:
        if w & 0x800:
            raise DecodeError("memory shift type")
        kind = _SHIFT_NAMES[(w >> 9) & 3]
        dst = _ea(r, (w >> 3) & 7, w & 7, 2, MEM_ALT)
        return Insn(a, 0, kind + ("l" if left else "r"), 2, EA("imm", value=1), dst, count=1)
    size = _SIZE_00[sz]
    kind = _SHIFT_NAMES[(w >> 3) & 3]
    dst = EA("d", w & 7)
    c = (w >> 9) & 7
    if w & 0x20:
        src = EA("d", c)
        count = 0
    else:
        count = c or 8
        src = EA("imm", value=count)
    return Insn(a, 0, kind + ("l" if left else "r"), size, src, dst, count=count)


def _decode_line4(r: _Reader, w: int) -> Insn:
    a = r.addr
    mode = (w >> 3) & 7
    reg = w & 7
    reg9 = (w >> 9) & 7
    if w & 0x100:
        if (w >> 6) & 7 == 7:
            return Insn(a, 0, "lea", 4, _ea(r, mode, reg, 4, CONTROL), EA("a", reg9))
        if (w >> 6) & 7 == 6:
            return Insn(a, 0, "chk", 2, _ea(r, mode, reg, 2, DATA), EA("d", reg9))
        raise DecodeError("line 4 bit 8")
    sub = (w >> 8) & 0xF
    sz = (w >> 6) & 3
    if sub in (0x0, 0x2, 0x4, 0x6) and sz != 3:
        name = {0x0: "negx", 0x2: "clr", 0x4: "neg", 0x6: "not"}[sub]
        size = _SIZE_00[sz]
        return Insn(a, 0, name, size, dst=_ea(r, mode, reg, size, DATA_ALT))
    if sub == 0x0 and sz == 3:
        return Insn(a, 0, "move_from_sr", 2, dst=_ea(r, mode, reg, 2, DATA_ALT), translatable=False)
    if sub == 0x4 and sz == 3:
        return Insn(a, 0, "move_to_ccr", 2, src=_ea(r, mode, reg, 2, DATA), translatable=False)
    if sub == 0x6 and sz == 3:
        return Insn(a, 0, "move_to_sr", 2, src=_ea(r, mode, reg, 2, DATA), translatable=False)
    if sub == 0x8:
        if sz == 0:
            return Insn(a, 0, "nbcd", 1, dst=_ea(r, mode, reg, 1, DATA_ALT), translatable=False)
        if sz == 1:
            if mode == 0:
                return Insn(a, 0, "swap", 4, dst=EA("d", reg))
            return Insn(a, 0, "pea", 4, src=_ea(r, mode, reg, 4, CONTROL))
        if mode == 0:
            return Insn(a, 0, "ext", 2 if sz == 2 else 4, dst=EA("d", reg))
        size = 2 if sz == 2 else 4
        mask = r.word()
        ea = _ea(r, mode, reg, size, CONTROL_ALT | {"predec"})
        return Insn(a, 0, "movem_store", size, dst=ea, regmask=mask)
    if sub == 0xC and sz >= 2:
        size = 2 if sz == 2 else 4
        mask = r.word()
        ea = _ea(r, mode, reg, size, CONTROL | {"postinc"})
        return Insn(a, 0, "movem_load", size, src=ea, regmask=mask)
    if sub == 0xA:
        if w == 0x4AFC:
            return Insn(a, 0, "illegal")
        if sz == 3:
            return Insn(a, 0, "tas", 1, dst=_ea(r, mode, reg, 1, DATA_ALT), translatable=False)
        size = _SIZE_00[sz]
        return Insn(a, 0, "tst", size, dst=_ea(r, mode, reg, size, DATA_ALT))
    if sub == 0xE:
        if sz == 1:
            low = w & 0x3F
            if low < 0x10:
                return Insn(a, 0, "trap", count=w & 0xF)
            if low < 0x18:
                disp = sext(r.word(), 16)
                return Insn(a, 0, "link", 2, dst=EA("a", reg), src=EA("imm", value=disp & 0xFFFF), count=disp)
            if low < 0x20:
                return Insn(a, 0, "unlk", dst=EA("a", reg))
            if low < 0x30:
                return Insn(a, 0, "move_usp", 4, dst=EA("a", reg), translatable=False)
            special = {0x30: "reset", 0x31: "nop", 0x32: "stop", 0x33: "rte", 0x35: "rts", 0x36: "trapv",
                       0x37: "rtr"}
            if low not in special:
                raise DecodeError("line 4e7x")
            name = special[low]
            if name == "stop":
                return Insn(a, 0, "stop", 2, src=EA("imm", value=r.word()))
            insn = Insn(a, 0, name)
            if name in ("reset", "trapv"):
                insn.translatable = False
            return insn
        if sz == 2:
            ea = _ea(r, mode, reg, 4, CONTROL)
            return Insn(a, 0, "jsr", dst=ea, target=ea.absolute())
        if sz == 3:
            ea = _ea(r, mode, reg, 4, CONTROL)
            return Insn(a, 0, "jmp", dst=ea, target=ea.absolute())
    raise DecodeError("line 4")


def disasm(i: Insn) -> str:
    sz = "." + SIZE_NAMES[i.size] if i.size in SIZE_NAMES else ""
    op = i.op
    if op in ("bcc", "bra", "bsr"):
        name = "b" + COND_NAMES[i.cond] if op == "bcc" else op
        return f"{name}{'.s' if i.size == 1 else '.w'} ${i.target:06x}"
    if op == "dbcc":
        return f"db{COND_NAMES[i.cond]} {i.src.text()},${i.target:06x}"
    if op == "scc":
        return f"s{COND_NAMES[i.cond]} {i.dst.text()}"
    if op in ("illegal", "linea", "linef", "nop", "rts", "rte", "reset", "trapv", "rtr"):
        return op if op not in ("linea", "linef") else f"dc.w ${i.words[0]:04x}" if i.words else op
    if op == "trap":
        return f"trap #{i.count}"
    if op == "stop":
        return f"stop #${i.src.value:04x}"
    if op == "link":
        return f"link {i.dst.text()},#{i.count}"
    if op == "unlk":
        return f"unlk {i.dst.text()}"
    if op in ("jsr", "jmp"):
        return f"{op} {i.dst.text()}"
    if op.startswith("movem"):
        ea = i.dst if op == "movem_store" else i.src
        regs = f"#${i.regmask:04x}"
        return f"movem{sz} {regs},{ea.text()}" if op == "movem_store" else f"movem{sz} {ea.text()},{regs}"
    parts = [e.text() for e in (i.src, i.dst) if e is not None]
    name = op.replace("_", " ")
    return f"{name}{sz} {','.join(parts)}".strip()
