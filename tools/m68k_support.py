"""Source text of the support functions that generated shards carry privately.

Each shard gets an internal-linkage copy of exactly the kinds its routines use, in this order.
"""

KINDS = [
    "mem_read16", "mem_read32", "mem_write16", "mem_write32", "stack_pop32", "stack_push32",
    "op_asl32", "op_asr32", "op_asl16", "op_asr16", "op_divs16", "op_negx16",
]

# Kinds that call other kinds' code are written out in full: a kind never calls another. The
# memory kinds reach guest memory through the page-table accessors of board/cpu.h, which the
# runtime uses too.
SOURCE = {
    "mem_read16": """\
static inline uint16_t mem_read16(uint32_t a) {
    return page_read16(active_read_pages, a);
}
""",
    "mem_read32": """\
static inline uint32_t mem_read32(uint32_t a) {
    uint32_t hi = page_read16(active_read_pages, a);
    return hi << 16 | page_read16(active_read_pages, a + 2);
}
""",
    "mem_write16": """\
static inline void mem_write16(uint32_t a, uint16_t v) {
    page_write16(active_write_pages, a, v);
}
""",
    "mem_write32": """\
static inline void mem_write32(uint32_t a, uint32_t v) {
    page_write16(active_write_pages, a, (uint16_t)(v >> 16));
    page_write16(active_write_pages, a + 2, (uint16_t)v);
}
""",
    "stack_pop32": """\
static inline uint32_t stack_pop32() {
    uint32_t s = active_context.a[7];
    uint32_t hi = page_read16(active_read_pages, s);
    uint32_t lo = page_read16(active_read_pages, s + 2);
    active_context.a[7] = s + 4;
    return hi << 16 | lo;
}
""",
    "stack_push32": """\
static inline void stack_push32(uint32_t v) {
    uint32_t s = active_context.a[7] - 4;
    active_context.a[7] = s;
    page_write16(active_write_pages, s, (uint16_t)(v >> 16));
    page_write16(active_write_pages, s + 2, (uint16_t)v);
}
""",
    "op_asl32": """\
static inline uint32_t op_asl32(uint32_t v, uint32_t count) {
    CpuContext& ctx = active_context;
    uint32_t k = count & 63;
    if (k == 0) { ctx.c = 0; ctx.v = 0; ctx.n = v >> 31; ctx.z = v == 0; return v; }
    if (k >= 32) {
        ctx.x = ctx.c = (k == 32) ? (v & 1) : 0;
        ctx.v = v != 0; ctx.n = 0; ctx.z = 1;
        return 0;
    }
    uint32_t r = v << k;
    ctx.x = ctx.c = (v >> (32 - k)) & 1;
    uint32_t top = (uint32_t)((uint64_t)v >> (31 - k));  // the top k + 1 bits
    uint32_t ones = (uint32_t)(((uint64_t)1 << (k + 1)) - 1);
    ctx.v = (top & ones) != 0 && (top & ones) != ones;
    ctx.n = r >> 31; ctx.z = r == 0;
    return r;
}
""",
    "op_asr32": """\
static inline uint32_t op_asr32(uint32_t v, uint32_t count) {
    CpuContext& ctx = active_context;
    uint32_t k = count & 63;
    uint32_t r;
    ctx.v = 0;
    if (k == 0) { ctx.c = 0; r = v; }
    else if (k >= 32) { r = (v & 0x80000000u) ? 0xFFFFFFFFu : 0; ctx.x = ctx.c = v >> 31; }
    else { r = (uint32_t)((int32_t)v >> k); ctx.x = ctx.c = (v >> (k - 1)) & 1; }
    ctx.n = r >> 31; ctx.z = r == 0;
    return r;
}
""",
    "op_asl16": """\
static inline uint16_t op_asl16(uint16_t v, uint32_t count) {
    CpuContext& ctx = active_context;
    uint32_t k = count & 63;
    if (k == 0) { ctx.c = 0; ctx.v = 0; ctx.n = (v >> 15) & 1; ctx.z = v == 0; return v; }
    if (k >= 16) {
        ctx.x = ctx.c = (k == 16) ? (v & 1) : 0;
        ctx.v = v != 0; ctx.n = 0; ctx.z = 1;
        return 0;
    }
    uint16_t r = (uint16_t)(v << k);
    ctx.x = ctx.c = (v >> (16 - k)) & 1;
    uint32_t top = (uint32_t)v >> (15 - k);
    uint32_t ones = (1u << (k + 1)) - 1;
    ctx.v = (top & ones) != 0 && (top & ones) != ones;
    ctx.n = (r >> 15) & 1; ctx.z = r == 0;
    return r;
}
""",
    "op_asr16": """\
static inline uint16_t op_asr16(uint16_t v, uint32_t count) {
    CpuContext& ctx = active_context;
    uint32_t k = count & 63;
    uint16_t r;
    ctx.v = 0;
    if (k == 0) { ctx.c = 0; r = v; }
    else if (k >= 16) { r = (v & 0x8000u) ? 0xFFFFu : 0; ctx.x = ctx.c = (v >> 15) & 1; }
    else { r = (uint16_t)((int16_t)v >> k); ctx.x = ctx.c = (v >> (k - 1)) & 1; }
    ctx.n = (r >> 15) & 1; ctx.z = r == 0;
    return r;
}
""",
    "op_divs16": """\
static inline bool op_divs16(uint16_t divisor, uint32_t& reg) {
    CpuContext& ctx = active_context;
    if (divisor == 0) return false;
    int32_t dividend = (int32_t)reg;
    int32_t d = (int16_t)divisor;
    if (reg == 0x80000000u && d == -1) {
        reg = 0; ctx.n = 0; ctx.z = 1; ctx.v = 0; ctx.c = 0;
        return true;
    }
    int32_t q = dividend / d;
    int32_t m = dividend - q * d;
    if (q < -32768 || q > 32767) { ctx.v = 1; return true; }
    reg = ((uint32_t)m & 0xFFFFu) << 16 | ((uint32_t)q & 0xFFFFu);
    ctx.n = ((uint32_t)q >> 15) & 1; ctx.z = q == 0; ctx.v = 0; ctx.c = 0;
    return true;
}
""",
    "op_negx16": """\
static inline uint16_t op_negx16(uint16_t v) {
    CpuContext& ctx = active_context;
    uint16_t r = (uint16_t)(0u - v - ctx.x);
    ctx.x = ctx.c = (v != 0 || ctx.x) ? 1 : 0;
    ctx.v = ((r & v) >> 15) & 1;
    ctx.n = (r >> 15) & 1;
    if (r != 0) ctx.z = 0;
    return r;
}
""",
}


def source_for(kinds) -> str:
    return "".join(SOURCE[k] for k in KINDS if k in kinds)
