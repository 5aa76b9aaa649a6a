"""C++ emission of translated 68000 routines.

A routine is one host function over the live context: an entry switch with a case for every
instruction of its region, then the instructions in address order. Each instruction charges its
clocks first, then reads its operands (source before destination, high word first), computes,
writes its flags and registers, and last writes memory.
"""

from m68k_decode import COND_NAMES, EA, Insn

MASK = {1: "0xFFu", 2: "0xFFFFu", 4: "0xFFFFFFFFu"}
SIGN = {1: "0x80u", 2: "0x8000u", 4: "0x80000000u"}
CTYPE = {1: "uint8_t", 2: "uint16_t", 4: "uint32_t"}
STYPE = {1: "int8_t", 2: "int16_t", 4: "int32_t"}


def hx(v: int) -> str:
    return f"0x{v & 0xFFFFFFFF:X}u"


def cond_expr(cond: int) -> str:
    return {
        0: "true", 1: "false",
        2: "(!ctx.c && !ctx.z)", 3: "(ctx.c || ctx.z)",
        4: "!ctx.c", 5: "ctx.c", 6: "!ctx.z", 7: "ctx.z",
        8: "!ctx.v", 9: "ctx.v", 10: "!ctx.n", 11: "ctx.n",
        12: "(ctx.n == ctx.v)", 13: "(ctx.n != ctx.v)",
        14: "(!ctx.z && ctx.n == ctx.v)", 15: "(ctx.z || ctx.n != ctx.v)",
    }[cond]


class Untranslatable(Exception):
    """The instruction is left to the interpreter."""


class Emitter:
    """Emits the body of one instruction. `support` collects the support-function kinds the
    shard needs; `timing` gives each instruction's clocks."""

    def __init__(self, timing, support: set):
        self.timing = timing
        self.support = support
        self.lines = []
        self.tmp = 0

    # -- small helpers -------------------------------------------------------------------------

    def out(self, line: str):
        self.lines.append("    " + line)

    def new(self, prefix="t") -> str:
        self.tmp += 1
        return f"{prefix}{self.tmp}"

    def charge(self, clocks):
        if isinstance(clocks, int):
            if clocks:
                self.out(f"ctx.cycles += {clocks};")
        else:
            self.out(f"ctx.cycles += {clocks};")

    # -- memory --------------------------------------------------------------------------------

    def read(self, addr: str, size: int) -> str:
        v = self.new("m")
        if size == 1:
            self.out(f"uint32_t {v} = page_read8(active_read_pages, {addr});")
        elif size == 2:
            self.support.add("mem_read16")
            self.out(f"uint32_t {v} = mem_read16({addr});")
        else:
            self.support.add("mem_read32")
            self.out(f"uint32_t {v} = mem_read32({addr});")
        return v

    def write(self, addr: str, size: int, value: str):
        if size == 1:
            self.out(f"page_write8(active_write_pages, {addr}, (uint8_t)({value}));")
        elif size == 2:
            self.support.add("mem_write16")
            self.out(f"mem_write16({addr}, (uint16_t)({value}));")
        else:
            self.support.add("mem_write32")
            self.out(f"mem_write32({addr}, (uint32_t)({value}));")

    # -- effective addresses -------------------------------------------------------------------

    def index_value(self, ea: EA) -> str:
        reg = f"ctx.{'a' if ea.xreg_is_a else 'd'}[{ea.xreg}]"
        return reg if ea.xlong else f"(uint32_t)(int32_t)(int16_t){reg}"

    def address(self, ea: EA, size: int) -> str:
        """Computes the address of a memory operand into a temporary, applying (An)+ and -(An)."""
        a = self.new("ea")
        step = 2 if (size == 1 and ea.reg == 7) else size
        m = ea.mode
        if m == "ind":
            self.out(f"uint32_t {a} = ctx.a[{ea.reg}];")
        elif m == "postinc":
            self.out(f"uint32_t {a} = ctx.a[{ea.reg}]; ctx.a[{ea.reg}] += {step};")
        elif m == "predec":
            self.out(f"ctx.a[{ea.reg}] -= {step}; uint32_t {a} = ctx.a[{ea.reg}];")
        elif m == "disp":
            self.out(f"uint32_t {a} = ctx.a[{ea.reg}] + {hx(ea.disp)};")
        elif m == "index":
            self.out(f"uint32_t {a} = ctx.a[{ea.reg}] + {hx(ea.disp)} + {self.index_value(ea)};")
        elif m in ("absw", "absl", "pcdisp"):
            self.out(f"const uint32_t {a} = {hx(ea.absolute())};")
        elif m == "pcindex":
            self.out(f"uint32_t {a} = {hx(ea.pc_base + ea.disp)} + {self.index_value(ea)};")
        else:
            raise ValueError(m)
        return a

    def load(self, ea: EA, size: int):
        """Reads an operand. Returns (value expression, address temp or None)."""
        if ea.mode == "d":
            return f"(ctx.d[{ea.reg}] & {MASK[size]})", None
        if ea.mode == "a":
            return f"(ctx.a[{ea.reg}] & {MASK[size]})", None
        if ea.mode == "imm":
            return hx(ea.value & int(MASK[size][:-1], 16)), None
        addr = self.address(ea, size)
        return self.read(addr, size), addr

    def store_reg(self, ea: EA, size: int, value: str):
        arr = "d" if ea.mode == "d" else "a"
        if size == 4 or arr == "a":
            self.out(f"ctx.{arr}[{ea.reg}] = (uint32_t)({value});")
        else:
            keep = "0xFFFFFF00u" if size == 1 else "0xFFFF0000u"
            self.out(f"ctx.d[{ea.reg}] = (ctx.d[{ea.reg}] & {keep}) | ((uint32_t)({value}) & {MASK[size]});")

    def store(self, ea: EA, size: int, value: str, addr=None):
        if ea.mode in ("d", "a"):
            self.store_reg(ea, size, value)
            return
        if addr is None:
            addr = self.address(ea, size)
        self.write(addr, size, value)

    # -- flags ---------------------------------------------------------------------------------

    def nz(self, r: str, size: int):
        self.out(f"ctx.n = (({r}) & {SIGN[size]}) != 0; ctx.z = (({r}) & {MASK[size]}) == 0;")

    def store_nzvc(self, n: str, z: str, v: str, c: str):
        """N, Z, V and C with one 32-bit store at `n` (the flag bytes are consecutive)."""
        parts = [f"(uint32_t)({e}) << {shift}" if shift else f"(uint32_t)({e})"
                 for shift, e in ((0, n), (8, z), (16, v), (24, c)) if e != "0"]
        f = self.new("f")
        self.out(f"const uint32_t {f} = {' | '.join(parts) or '0u'}; std::memcpy(&ctx.n, &{f}, 4);")

    def logic_flags(self, r: str, size: int):
        self.store_nzvc(f"(({r}) & {SIGN[size]}) != 0", f"(({r}) & {MASK[size]}) == 0", "0", "0")

    def _arith_flags(self, v_expr: str, c_expr: str, r: str, size: int, extend: bool, sticky_z: bool):
        v, c = self.new("fv"), self.new("fc")
        self.out(f"const uint32_t {v} = {v_expr};")
        self.out(f"const uint32_t {c} = {c_expr};")
        if extend:
            self.out(f"ctx.x = (uint8_t){c};")
        n = f"(({r}) & {SIGN[size]}) != 0"
        # ADDX, SUBX and NEGX only clear Z, so that a chain over several words tests them all.
        z = f"(({r}) & {MASK[size]}) != 0 ? 0u : ctx.z" if sticky_z else f"(({r}) & {MASK[size]}) == 0"
        self.store_nzvc(n, z, v, c)

    def add_flags(self, s: str, d: str, r: str, size: int, extend: bool, sticky_z: bool):
        sg = SIGN[size]
        self._arith_flags(f"((({s}) ^ ({r})) & (({d}) ^ ({r})) & {sg}) != 0",
                          f"((({s}) & ({d})) | (~({r}) & (({s}) | ({d})))) & {sg} ? 1u : 0u",
                          r, size, extend, sticky_z)

    def sub_flags(self, s: str, d: str, r: str, size: int, extend: bool, sticky_z: bool):
        sg = SIGN[size]
        self._arith_flags(f"((({s}) ^ ({d})) & (({r}) ^ ({d})) & {sg}) != 0",
                          f"((({s}) & ({r})) | (~({d}) & (({s}) | ({r})))) & {sg} ? 1u : 0u",
                          r, size, extend, sticky_z)


def sext_expr(value: str, size: int) -> str:
    if size == 4:
        return f"(uint32_t)({value})"
    return f"(uint32_t)(int32_t)({STYPE[size]})({value})"


# -- instructions ------------------------------------------------------------------------------

class Flow:
    """How the routine continues after an instruction: fall through, or it has already emitted its
    own exit/jump."""
    FALL = "fall"
    END = "end"


def emit_insn(em: Emitter, i: Insn, region: set, jump) -> str:
    """Emits instruction i. `jump(target, backward)` emits the code that continues at a constant
    target (inside the region or by leaving the routine). Returns Flow.FALL or Flow.END."""
    op = i.op
    t = em.timing
    if not i.translatable:
        raise Untranslatable(op)

    if op in ("move", "movea"):
        em.charge(t.cycles(i))
        v, _ = em.load(i.src, i.size)
        if op == "movea":
            em.store_reg(i.dst, 4, sext_expr(v, i.size))
            return Flow.FALL
        r = em.new("r")
        em.out(f"uint32_t {r} = {v};")
        if i.dst.is_mem():
            addr = em.address(i.dst, i.size)
            em.logic_flags(r, i.size)
            em.write(addr, i.size, r)
        else:
            em.logic_flags(r, i.size)
            em.store_reg(i.dst, i.size, r)
        return Flow.FALL

    if op == "moveq":
        em.charge(t.cycles(i))
        em.out(f"ctx.d[{i.dst.reg}] = {hx(i.src.value)};")
        em.logic_flags(hx(i.src.value), 4)
        return Flow.FALL

    if op in ("add", "sub", "addi", "subi", "addq", "subq"):
        return _arith(em, i)

    if op in ("adda", "suba"):
        em.charge(t.cycles(i))
        v, _ = em.load(i.src, i.size)
        sign = "+" if op == "adda" else "-"
        em.out(f"ctx.a[{i.dst.reg}] = ctx.a[{i.dst.reg}] {sign} {sext_expr(v, i.size)};")
        return Flow.FALL

    if op in ("cmp", "cmpi", "cmpa", "cmpm"):
        em.charge(t.cycles(i))
        s, _ = em.load(i.src, i.size)
        s_t = em.new("s")
        em.out(f"uint32_t {s_t} = {s};")
        size = i.size
        if op == "cmpa":
            em.out(f"{s_t} = {sext_expr(s_t, i.size)};")
            size = 4
            d = f"ctx.a[{i.dst.reg}]"
        else:
            d, _ = em.load(i.dst, size)
        d_t = em.new("d")
        em.out(f"uint32_t {d_t} = {d};")
        r = em.new("r")
        em.out(f"uint32_t {r} = ({d_t} - {s_t}) & {MASK[size]};")
        em.sub_flags(s_t, d_t, r, size, extend=False, sticky_z=False)
        return Flow.FALL

    if op in ("and", "or", "eor", "andi", "ori", "eori"):
        em.charge(t.cycles(i))
        s, _ = em.load(i.src, i.size)
        s_t = em.new("s")
        em.out(f"uint32_t {s_t} = {s};")
        d, addr = em.load(i.dst, i.size)
        cop = {"and": "&", "or": "|", "eor": "^"}[op.rstrip("i")]
        r = em.new("r")
        em.out(f"uint32_t {r} = ({d} {cop} {s_t}) & {MASK[i.size]};")
        em.logic_flags(r, i.size)
        em.store(i.dst, i.size, r, addr)
        return Flow.FALL

    if op in ("clr", "not", "neg", "negx", "tst"):
        em.charge(t.cycles(i))
        size = i.size
        if op == "clr":
            # No read before the write: a device register with read side effects (the ADC, the
            # rotation swap) must see the same accesses as under the interpreter.
            addr = em.address(i.dst, size) if i.dst.is_mem() else None
            em.store_nzvc("0", "1", "0", "0")
            em.store(i.dst, size, "0u", addr)
            return Flow.FALL
        d, addr = em.load(i.dst, size)
        d_t = em.new("d")
        em.out(f"uint32_t {d_t} = {d};")
        if op == "tst":
            em.logic_flags(d_t, size)
            return Flow.FALL
        r = em.new("r")
        if op == "not":
            em.out(f"uint32_t {r} = ~{d_t} & {MASK[size]};")
            em.logic_flags(r, size)
        elif op == "neg":
            em.out(f"uint32_t {r} = (0u - {d_t}) & {MASK[size]};")
            em.sub_flags(d_t, "0u", r, size, extend=True, sticky_z=False)
        else:
            if size == 2 and i.dst.mode == "d":
                em.support.add("op_negx16")
                em.out(f"uint32_t {r} = op_negx16((uint16_t){d_t});")
            else:
                em.out(f"uint32_t {r} = (0u - {d_t} - ctx.x) & {MASK[size]};")
                em.sub_flags(d_t, "0u", r, size, extend=True, sticky_z=True)
        em.store(i.dst, size, r, addr)
        return Flow.FALL

    if op in ("addx", "subx"):
        em.charge(t.cycles(i))
        s, _ = em.load(i.src, i.size)
        s_t = em.new("s")
        em.out(f"uint32_t {s_t} = {s};")
        d, addr = em.load(i.dst, i.size)
        d_t = em.new("d")
        em.out(f"uint32_t {d_t} = {d};")
        r = em.new("r")
        sign = "+" if op == "addx" else "-"
        em.out(f"uint32_t {r} = ({d_t} {sign} {s_t} {sign} ctx.x) & {MASK[i.size]};")
        flags = em.add_flags if op == "addx" else em.sub_flags
        flags(s_t, d_t, r, i.size, extend=True, sticky_z=True)
        em.store(i.dst, i.size, r, addr)
        return Flow.FALL

    if op == "ext":
        em.charge(t.cycles(i))
        reg = f"ctx.d[{i.dst.reg}]"
        r = em.new("r")
        if i.size == 2:
            em.out(f"uint32_t {r} = (uint32_t)(int32_t)(int8_t){reg} & 0xFFFFu;")
        else:
            em.out(f"uint32_t {r} = (uint32_t)(int32_t)(int16_t){reg};")
        em.logic_flags(r, i.size)
        em.store_reg(i.dst, i.size, r)
        return Flow.FALL

    if op == "swap":
        em.charge(t.cycles(i))
        reg = f"ctx.d[{i.dst.reg}]"
        em.out(f"{reg} = ({reg} >> 16) | ({reg} << 16);")
        em.logic_flags(reg, 4)
        return Flow.FALL

    if op == "exg":
        em.charge(t.cycles(i))
        x = f"ctx.{i.src.mode}[{i.src.reg}]"
        y = f"ctx.{i.dst.mode}[{i.dst.reg}]"
        tmp = em.new("x")
        em.out(f"uint32_t {tmp} = {x}; {x} = {y}; {y} = {tmp};")
        return Flow.FALL

    if op == "lea":
        em.charge(t.cycles(i))
        addr = em.address(i.src, 4)
        em.out(f"ctx.a[{i.dst.reg}] = {addr};")
        return Flow.FALL

    if op == "pea":
        em.charge(t.cycles(i))
        addr = em.address(i.src, 4)
        em.support.add("stack_push32")
        em.out(f"stack_push32({addr});")
        return Flow.FALL

    if op == "nop":
        em.charge(t.cycles(i))
        return Flow.FALL

    if op == "link":
        em.charge(t.cycles(i))
        em.support.add("stack_push32")
        em.out(f"stack_push32(ctx.a[{i.dst.reg}]);")
        if i.dst.reg != 7:
            em.out(f"ctx.a[{i.dst.reg}] = ctx.a[7];")
        else:
            em.out("ctx.a[7] = ctx.a[7];")
        em.out(f"ctx.a[7] += {hx(i.count)};")
        return Flow.FALL

    if op == "unlk":
        em.charge(t.cycles(i))
        em.support.add("stack_pop32")
        em.out(f"ctx.a[7] = ctx.a[{i.dst.reg}];")
        em.out(f"ctx.a[{i.dst.reg}] = stack_pop32();")
        return Flow.FALL

    if op in ("mulu", "muls"):
        em.charge(t.cycles(i))
        s, _ = em.load(i.src, 2)
        s_t = em.new("s")
        em.out(f"uint32_t {s_t} = {s};")
        reg = f"ctx.d[{i.dst.reg}]"
        r = em.new("r")
        if op == "mulu":
            em.out(f"uint32_t {r} = {s_t} * ({reg} & 0xFFFFu);")
            em.out(f"ctx.cycles += {t.mul_per_bit()} * std::popcount({s_t});")
        else:
            em.out(f"uint32_t {r} = (uint32_t)((int32_t)(int16_t){s_t} * (int32_t)(int16_t){reg});")
            em.out(f"ctx.cycles += {t.mul_per_bit()} * std::popcount(({s_t} ^ ({s_t} << 1)) & 0xFFFFu);")
        em.out(f"{reg} = {r};")
        em.logic_flags(r, 4)
        return Flow.FALL

    if op in ("divu", "divs"):
        em.charge(t.cycles(i))
        s, _ = em.load(i.src, 2)
        s_t = em.new("s")
        em.out(f"uint32_t {s_t} = {s};")
        reg = f"ctx.d[{i.dst.reg}]"
        if op == "divs":
            em.support.add("op_divs16")
            em.out(f"if (!op_divs16((uint16_t){s_t}, {reg})) {{ take_trap(5, {hx(i.next)}); return; }}")
            return Flow.FALL
        em.out(f"if ({s_t} == 0) {{ take_trap(5, {hx(i.next)}); return; }}")
        q = em.new("q")
        em.out(f"uint32_t {q} = {reg} / {s_t};")
        # An overflowing DIVU keeps the register and leaves N set and Z clear, as the 68000 does.
        em.out(f"if ({q} > 0xFFFFu) {{ ctx.n = 1; ctx.z = 0; ctx.v = 1; ctx.c = 0; }} else {{")
        em.out(f"    {reg} = (({reg} % {s_t}) << 16) | {q};")
        em.out(f"    ctx.n = ({q} & 0x8000u) != 0; ctx.z = {q} == 0; ctx.v = 0; ctx.c = 0; }}")
        return Flow.FALL

    if op == "chk":
        em.charge(t.cycles(i))
        s, _ = em.load(i.src, 2)
        bound = em.new("b")
        em.out(f"int32_t {bound} = (int16_t)({s});")
        val = em.new("v")
        em.out(f"int32_t {val} = (int16_t)ctx.d[{i.dst.reg}];")
        # N follows the register's sign whether or not it traps, as on the 68000.
        em.out(f"ctx.z = {val} == 0; ctx.v = 0; ctx.c = 0; ctx.n = {val} < 0;")
        em.out(f"if ({val} < 0 || {val} > {bound}) {{ take_trap(6, {hx(i.next)}); return; }}")
        return Flow.FALL

    if op in ("btst", "bchg", "bclr", "bset"):
        em.charge(t.cycles(i))
        width = 32 if i.dst.mode == "d" else 8
        if i.src.mode == "imm":
            bit = str(i.src.value % width)
        else:
            bit = f"(ctx.d[{i.src.reg}] & {width - 1})"
            if width == 32 and op != "btst":
                em.out(f"if ({bit} >= 16) ctx.cycles += {t.bit_dn_high()};")
        size = 4 if i.dst.mode == "d" else 1
        d, addr = em.load(i.dst, size)
        d_t = em.new("d")
        em.out(f"uint32_t {d_t} = {d};")
        m = em.new("k")
        em.out(f"uint32_t {m} = 1u << {bit};")
        em.out(f"ctx.z = ({d_t} & {m}) == 0;")
        if op == "btst":
            return Flow.FALL
        expr = {"bchg": f"{d_t} ^ {m}", "bclr": f"{d_t} & ~{m}", "bset": f"{d_t} | {m}"}[op]
        em.store(i.dst, size, expr, addr)
        return Flow.FALL

    if op == "scc":
        cond = cond_expr(i.cond)
        dst = i.dst
        if dst.mode == "d":
            em.out(f"if ({cond}) {{ ctx.cycles += {t.cycles(i, 'true')}; "
                   f"ctx.d[{dst.reg}] |= 0xFFu; }} else {{ ctx.cycles += {t.cycles(i, 'false')}; "
                   f"ctx.d[{dst.reg}] &= 0xFFFFFF00u; }}")
            return Flow.FALL
        em.charge(t.cycles(i))
        addr = em.address(dst, 1)  # written without a read first, as the interpreter does
        em.write(addr, 1, f"({cond}) ? 0xFFu : 0u")
        return Flow.FALL

    if op in ("asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"):
        return _shift(em, i)

    if op == "movem_store" or op == "movem_load":
        return _movem(em, i)

    # -- control flow -------------------------------------------------------------------------

    if op == "bra":
        em.charge(t.cycles(i, "taken"))
        jump(i.target, i.target <= i.addr)
        return Flow.END

    if op == "bcc":
        em.out(f"if ({cond_expr(i.cond)}) {{")
        em.out(f"    ctx.cycles += {t.cycles(i, 'taken')};")
        jump(i.target, i.target <= i.addr)
        em.out("}")
        em.charge(t.cycles(i, "not_taken"))
        return Flow.FALL

    if op == "dbcc":
        reg = f"ctx.d[{i.src.reg}]"
        if i.cond != 1:
            em.out(f"if ({cond_expr(i.cond)}) {{ ctx.cycles += {t.cycles(i, 'true')}; goto N_{i.addr:06X}; }}")
        cnt = em.new("n")
        em.out(f"{{ uint32_t {cnt} = ({reg} - 1) & 0xFFFFu; {reg} = ({reg} & 0xFFFF0000u) | {cnt};")
        em.out(f"if ({cnt} != 0xFFFFu) {{")
        em.out(f"    ctx.cycles += {t.cycles(i, 'taken')};")
        jump(i.target, i.target <= i.addr)
        em.out("} }")
        em.out(f"ctx.cycles += {t.cycles(i, 'expired')};")
        if i.cond != 1:
            em.out(f"N_{i.addr:06X}:;")
        return Flow.FALL

    if op in ("bsr", "jsr"):
        em.charge(t.cycles(i))
        em.support.add("stack_push32")
        if op == "jsr" and i.target is None:
            addr = em.address(i.dst, 4)
            em.out(f"stack_push32({hx(i.next)});")
            em.out(f"ctx.pc = {addr}; return;")
        else:
            em.out(f"stack_push32({hx(i.next)});")
            em.out(f"ctx.pc = {hx(i.target)}; return;")
        return Flow.END

    if op == "jmp":
        em.charge(t.cycles(i))
        if i.target is None:
            addr = em.address(i.dst, 4)
            em.out(f"ctx.pc = {addr}; return;")
        else:
            jump(i.target, i.target <= i.addr)
        return Flow.END

    if op == "rts":
        em.charge(t.cycles(i))
        em.support.add("stack_pop32")
        em.out("ctx.pc = stack_pop32(); return;")
        return Flow.END

    if op == "rtr":
        # The condition codes come off the stack first (their word's low five bits), then the pc.
        em.charge(t.cycles(i))
        em.support.add("mem_read16")
        em.support.add("stack_pop32")
        em.out("const uint32_t ccr = mem_read16(ctx.a[7]); ctx.a[7] += 2;")
        em.out("ctx.x = (uint8_t)((ccr >> 4) & 1);")
        em.store_nzvc("(ccr >> 3) & 1", "(ccr >> 2) & 1", "(ccr >> 1) & 1", "ccr & 1")
        em.out("ctx.pc = stack_pop32(); return;")
        return Flow.END

    if op == "rte":
        _privileged(em, i)
        em.charge(t.cycles(i))
        em.support.add("mem_read16")
        em.support.add("stack_pop32")
        em.out("uint16_t sr = (uint16_t)mem_read16(ctx.a[7]); ctx.a[7] += 2;")
        em.out("ctx.pc = stack_pop32();")
        em.out("set_sr(sr); return;")
        return Flow.END

    if op == "stop":
        _privileged(em, i)
        em.charge(t.cycles(i))
        em.out(f"set_sr({hx(i.src.value)});")
        em.out("ctx.stopped = 1;")
        em.out(f"ctx.pc = {hx(i.next)}; return;")
        return Flow.END

    if op == "trap":
        em.charge(t.cycles(i))
        em.out(f"take_trap({32 + i.count}, {hx(i.next)}); return;")
        return Flow.END

    if op in ("illegal", "linea", "linef"):
        em.charge(t.cycles(i))
        vector = {"illegal": 4, "linea": 10, "linef": 11}[op]
        em.out(f"take_trap({vector}, {hx(i.addr)}); return;")
        return Flow.END

    raise Untranslatable(op)


def _privileged(em: Emitter, i: Insn):
    """In user mode the instruction does not run: a privilege violation (vector 8) stacks its own
    address, and the exception entry's 34 clocks are all it costs."""
    em.out(f"if (!ctx.s) {{ take_trap(8, {hx(i.addr)}); return; }}")


def _arith(em: Emitter, i: Insn) -> str:
    op = i.op
    em.charge(em.timing.cycles(i))
    is_add = op.startswith("add")
    if i.dst.mode == "a":
        # ADDQ/SUBQ to an address register: the whole register, no flags.
        sign = "+" if is_add else "-"
        em.out(f"ctx.a[{i.dst.reg}] = ctx.a[{i.dst.reg}] {sign} {hx(i.src.value)};")
        return Flow.FALL
    s, _ = em.load(i.src, i.size)
    s_t = em.new("s")
    em.out(f"uint32_t {s_t} = {s};")
    d, addr = em.load(i.dst, i.size)
    d_t = em.new("d")
    em.out(f"uint32_t {d_t} = {d};")
    r = em.new("r")
    sign = "+" if is_add else "-"
    em.out(f"uint32_t {r} = ({d_t} {sign} {s_t}) & {MASK[i.size]};")
    (em.add_flags if is_add else em.sub_flags)(s_t, d_t, r, i.size, extend=True, sticky_z=False)
    em.store(i.dst, i.size, r, addr)
    return Flow.FALL


def _shift(em: Emitter, i: Insn) -> str:
    op = i.op
    size = i.size
    t = em.timing
    em.charge(t.cycles(i))
    bits = size * 8
    d, addr = em.load(i.dst, size)
    v = em.new("v")
    em.out(f"uint32_t {v} = {d};")
    k = em.new("k")
    if i.src.mode == "imm":
        em.out(f"const uint32_t {k} = {i.count};")
    else:
        em.out(f"const uint32_t {k} = ctx.d[{i.src.reg}] & 63;")
        em.out(f"ctx.cycles += {t.shift_per_count()} * {k};")
    r = em.new("r")
    mask = MASK[size]
    if op in ("asl", "asr") and size in (2, 4) and i.dst.mode == "d" and i.src.mode == "d":
        kind = f"op_{op}{bits}"
        em.support.add(kind)
        em.out(f"uint32_t {r} = {kind}(({CTYPE[size]}){v}, {k});")
        em.store(i.dst, size, r, addr)
        return Flow.FALL
    # Shifts are done on a 64-bit copy so that counts up to 63 need no special case.
    if op == "asl":
        em.out(f"uint64_t w{r} = (uint64_t){v} << {k};")
        em.out(f"uint32_t {r} = (uint32_t)w{r} & {mask};")
        em.out(f"if ({k}) {{ ctx.c = ctx.x = (w{r} >> {bits}) & 1; }} else ctx.c = 0;")
        # V: the sign changed at any point during the shift.
        em.out(f"{{ int64_t sv = (int64_t)(({STYPE[size]}){v}); int64_t sh = {k} >= {bits} ? 0 : (sv * ((int64_t)1 << {k}));")
        em.out(f"  ctx.v = {k} == 0 ? 0 : ({k} >= {bits} ? ({v} != 0) : (sh < -((int64_t)1 << {bits - 1}) || sh >= ((int64_t)1 << {bits - 1}))); }}")
    elif op == "asr":
        em.out(f"int64_t sv{r} = (int64_t)(({STYPE[size]}){v});")
        em.out(f"uint32_t {r} = (uint32_t)(sv{r} >> ({k} > {bits} ? {bits} : {k})) & {mask};")
        em.out(f"if ({k}) {{ ctx.c = ctx.x = (uint32_t)(sv{r} >> (({k} > {bits} ? {bits} : {k}) - 1)) & 1; }} else ctx.c = 0;")
        em.out("ctx.v = 0;")
    elif op == "lsl":
        em.out(f"uint64_t w{r} = (uint64_t){v} << {k};")
        em.out(f"uint32_t {r} = (uint32_t)w{r} & {mask};")
        em.out(f"if ({k}) {{ ctx.c = ctx.x = {k} > {bits} ? 0 : (w{r} >> {bits}) & 1; }} else ctx.c = 0;")
        em.out("ctx.v = 0;")
    elif op == "lsr":
        em.out(f"uint32_t {r} = {k} >= {bits} ? 0u : ({v} >> {k});")
        em.out(f"if ({k}) {{ ctx.c = ctx.x = {k} > {bits} ? 0 : ({v} >> ({k} - 1)) & 1; }} else ctx.c = 0;")
        em.out("ctx.v = 0;")
    elif op in ("rol", "ror"):
        em.out(f"uint32_t m{r} = {k} % {bits};")
        if op == "rol":
            em.out(f"uint32_t {r} = m{r} ? ((({v} << m{r}) | ({v} >> ({bits} - m{r}))) & {mask}) : {v};")
            em.out(f"ctx.c = {k} ? ({r} & 1) : 0;")
        else:
            em.out(f"uint32_t {r} = m{r} ? ((({v} >> m{r}) | ({v} << ({bits} - m{r}))) & {mask}) : {v};")
            em.out(f"ctx.c = {k} ? (({r} >> {bits - 1}) & 1) : 0;")
        em.out("ctx.v = 0;")
    else:  # roxl, roxr: rotate through X, a (bits + 1)-bit ring
        em.out(f"uint32_t m{r} = {k} % {bits + 1};")
        em.out(f"uint64_t ring{r} = ((uint64_t)ctx.x << {bits}) | {v};")
        ring_mask = f"(((uint64_t)1 << {bits + 1}) - 1)"
        if op == "roxl":
            em.out(f"if (m{r}) ring{r} = ((ring{r} << m{r}) | (ring{r} >> ({bits + 1} - m{r}))) & {ring_mask};")
        else:
            em.out(f"if (m{r}) ring{r} = ((ring{r} >> m{r}) | (ring{r} << ({bits + 1} - m{r}))) & {ring_mask};")
        em.out(f"uint32_t {r} = (uint32_t)ring{r} & {mask};")
        em.out(f"ctx.x = (ring{r} >> {bits}) & 1; ctx.c = ctx.x;")
        em.out("ctx.v = 0;")
    em.nz(r, size)
    em.store(i.dst, size, r, addr)
    return Flow.FALL


def _movem(em: Emitter, i: Insn) -> str:
    size = i.size
    mask = i.regmask
    em.charge(em.timing.cycles(i) + em.timing.movem_per_register(i) * bin(mask).count("1"))
    if i.op == "movem_store":
        ea = i.dst
        if ea.mode == "predec":
            # The mask is reversed: bit 0 is A7. The base register is written back last, so if
            # it is listed it stores its value from before the instruction.
            a = em.new("ea")
            em.out(f"uint32_t {a} = ctx.a[{ea.reg}];")
            for bit in range(16):
                if mask & (1 << bit):
                    reg = 15 - bit
                    src = f"ctx.{'a' if reg >= 8 else 'd'}[{reg & 7}]"
                    em.out(f"{a} -= {size};")
                    em.write(a, size, src)
            em.out(f"ctx.a[{ea.reg}] = {a};")
            return Flow.FALL
        a = em.address(ea, size)
        addr = em.new("ea")
        em.out(f"uint32_t {addr} = {a};")
        for reg in range(16):
            if mask & (1 << reg):
                src = f"ctx.{'a' if reg >= 8 else 'd'}[{reg & 7}]"
                em.write(addr, size, src)
                em.out(f"{addr} += {size};")
        return Flow.FALL
    ea = i.src
    if ea.mode == "postinc":
        addr = em.new("ea")
        em.out(f"uint32_t {addr} = ctx.a[{ea.reg}];")
    else:
        a = em.address(ea, size)
        addr = em.new("ea")
        em.out(f"uint32_t {addr} = {a};")
    for reg in range(16):
        if mask & (1 << reg):
            dst = f"ctx.{'a' if reg >= 8 else 'd'}[{reg & 7}]"
            v = em.read(addr, size)
            em.out(f"{dst} = {sext_expr(v, size)};")
            em.out(f"{addr} += {size};")
    if ea.mode == "postinc":
        em.out(f"ctx.a[{ea.reg}] = {addr};")
    return Flow.FALL
