"""Reader of the 68000 single-instruction reference cases (one file per instruction group)."""

import struct
from dataclasses import dataclass
from typing import List, Tuple

FILE_MAGIC = 0x1A3F5D71
CASE_MAGIC = 0xABC12367
NAME_MAGIC = 0x89ABCDEF
STATE_MAGIC = 0x01234567
TRANSACTIONS_MAGIC = 0x456789AB
REGISTER_NAMES = ["d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1", "a2", "a3", "a4", "a5",
                  "a6", "usp", "ssp", "sr", "pc"]


@dataclass
class State:
    regs: List[int]                 # D0-D7, A0-A6, USP, SSP, SR, PC
    prefetch: Tuple[int, int]
    memory: List[Tuple[int, int]]   # (even address, word)


@dataclass
class Case:
    name: str
    initial: State
    final: State
    clocks: int
    address_error: bool


def _state(buf: bytes, pos: int) -> Tuple[State, int]:
    size, magic = struct.unpack_from("<II", buf, pos)
    if magic != STATE_MAGIC:
        raise ValueError("bad state magic")
    regs = list(struct.unpack_from("<19I", buf, pos + 8))
    prefetch = struct.unpack_from("<2I", buf, pos + 8 + 76)
    (count,) = struct.unpack_from("<I", buf, pos + 8 + 84)
    memory = []
    p = pos + 8 + 88
    for _ in range(count):
        addr, word = struct.unpack_from("<IH", buf, p)
        memory.append((addr, word))
        p += 6
    return State(regs, prefetch, memory), pos + size


def read_cases(path: str) -> List[Case]:
    with open(path, "rb") as f:
        buf = f.read()
    magic, count = struct.unpack_from("<II", buf, 0)
    if magic != FILE_MAGIC:
        raise ValueError(f"{path}: not a reference case file")
    pos = 8
    cases = []
    for _ in range(count):
        size, magic = struct.unpack_from("<II", buf, pos)
        if magic != CASE_MAGIC:
            raise ValueError(f"{path}: bad case magic")
        end = pos + size
        p = pos + 8
        nsize, nmagic, nlen = struct.unpack_from("<III", buf, p)
        name = buf[p + 12:p + 12 + nlen].decode("utf-8")
        p += nsize
        initial, p = _state(buf, p)
        final, p = _state(buf, p)
        _, tmagic, clocks, tcount = struct.unpack_from("<IIII", buf, p)
        if tmagic != TRANSACTIONS_MAGIC:
            raise ValueError(f"{path}: bad transactions magic")
        q = p + 16
        address_error = False
        for _ in range(tcount):
            kind = buf[q]
            q += 5
            if kind != 0:
                q += 20
            if kind in (4, 5):
                address_error = True
        cases.append(Case(name, initial, final, clocks, address_error))
        pos = end
    return cases
