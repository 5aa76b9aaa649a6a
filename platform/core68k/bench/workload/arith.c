/* 32-bit multiply and divide helpers: the compiler calls these for the 68000, and the
 * toolchain's own library is built for later CPUs. Shift-and-add only, so that nothing here
 * calls back into itself. */
typedef unsigned int u32;

u32 __mulsi3(u32 a, u32 b) {
    u32 r = 0;
    while (b) {
        if (b & 1) r += a;
        a <<= 1;
        b >>= 1;
    }
    return r;
}

static u32 udivmod(u32 n, u32 d, u32 *rem) {
    u32 q = 0, r = 0;
    if (d == 0) { *rem = n; return 0xFFFFFFFFu; }
    for (int i = 31; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) { r -= d; q |= 1u << i; }
    }
    *rem = r;
    return q;
}

u32 __udivsi3(u32 n, u32 d) { u32 r; return udivmod(n, d, &r); }
u32 __umodsi3(u32 n, u32 d) { u32 r; udivmod(n, d, &r); return r; }

int __divsi3(int n, int d) {
    int neg = (n < 0) != (d < 0);
    u32 r, q = udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    return neg ? -(int)q : (int)q;
}

int __modsi3(int n, int d) {
    u32 r;
    udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    return n < 0 ? -(int)r : (int)r;
}
