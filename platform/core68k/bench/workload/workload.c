/* Bench workload: a mix of the integer work a game loop does (table walks, sorting, checksums,
 * fixed-point maths, byte copies), run forever. Pass counter at 0x100, last result at 0x104.
 * Built with WORKLOAD_HOST the same passes run natively, so that a test can compare results. */
typedef unsigned int u32;
typedef int s32;
typedef unsigned short u16;
typedef short s16;
typedef unsigned char u8;

#ifdef WORKLOAD_HOST
extern u32 workload_passes, workload_result;
#define PASSES workload_passes
#define RESULT workload_result
#else
/* Fixed guest addresses that the bench reads from outside. Volatile makes the compiler perform
   each store, though nothing in the guest needs the values. */
#define PASSES (*(volatile u32 *)0x100)
#define RESULT (*(volatile u32 *)0x104)
#endif

static u16 values[256];
static u8 buffer_a[1024], buffer_b[1024];

struct Sprite { s16 x, y, dx, dy; u16 tile; u8 flags, pad; };
static struct Sprite sprites[64];

/* Xorshift state. It must never be zero, since zero would only produce zeros; from a nonzero seed
   it cannot get there. Setup and all passes share it, so adding or reordering calls changes every
   later result. */
static u32 rng = 12345;
static u32 next_random(void) {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
}

static void fill(void) {
    for (int i = 0; i < 256; ++i) values[i] = (u16)next_random();
}

static void insertion_sort(u16 *v, int n) {
    for (int i = 1; i < n; ++i) {
        u16 key = v[i];
        int j = i - 1;
        /* The j >= 0 test comes first so that v[-1] is never read. A key smaller than all before
           it ends with j at -1 and lands in v[0]. */
        while (j >= 0 && v[j] > key) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = key;
    }
}

static u32 crc32(const u8 *p, int n) {
    u32 crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        /* -(crc & 1) is all ones or zero, so the polynomial is applied without a branch. */
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & -(crc & 1));
    }
    return ~crc;
}

static void copy_bytes(u8 *dst, const u8 *src, int n) {
    while (n--) *dst++ = *src++;
}

static void move_sprites(void) {
    for (int i = 0; i < 64; ++i) {
        struct Sprite *s = &sprites[i];
        s->x += s->dx;
        s->y += s->dy;
        if (s->x < 0 || s->x > 320) s->dx = -s->dx;
        if (s->y < 0 || s->y > 224) s->dy = -s->dy;
        s->tile = (u16)((s->tile + 1) & 0x3FF);
        s->flags ^= (u8)(s->x >> 4);
    }
}

/* Fixed-point: short multiplies and divides the way 68000 code uses MULS and DIVS. */
static s32 fixed_point(void) {
    s32 acc = 0;
    for (int i = 0; i < 64; ++i) {
        s16 a = (s16)values[i], b = (s16)values[255 - i];
        acc += (s32)a * b >> 8;
        /* Keeps the divisor between 1 and 128, so there is no division by zero and the quotient
           always fits 16 bits. */
        s16 d = (s16)((b & 0x7F) + 1);
        acc += (s16)((s32)a / d);
    }
    return acc;
}

static u32 long_maths(void) {
    u32 acc = 1;
    for (int i = 0; i < 16; ++i) {
        u32 v = next_random();
        acc = acc * 31u + v % 1000u;
        acc ^= v / 7u;
    }
    return acc;
}

/* Call once before the first pass. Speeds range from -3 to 4, as (0..7) - 3. */
void workload_setup(void) {
    for (int i = 0; i < 64; ++i) {
        sprites[i].x = (s16)(next_random() % 320);
        sprites[i].y = (s16)(next_random() % 224);
        sprites[i].dx = (s16)((next_random() & 7) - 3);
        sprites[i].dy = (s16)((next_random() & 7) - 3);
    }
    for (int i = 0; i < 1024; ++i) buffer_a[i] = (u8)next_random();
}

void workload_pass(void) {
    fill();
    insertion_sort(values, 64);
    copy_bytes(buffer_b, buffer_a, 1024);
    u32 sum = crc32(buffer_b, 256);
    for (int f = 0; f < 8; ++f) move_sprites();
    sum += (u32)fixed_point();
    sum += long_maths();
    /* Feeds the result back into the source buffer, so later passes depend on earlier ones and a
       wrong sum can carry forward. */
    buffer_a[sum & 1023] = (u8)sum;
    RESULT = sum;
    /* Counted last, so a reader who sees the new count also finds that pass's result stored. */
    PASSES = PASSES + 1;
}

#ifndef WORKLOAD_HOST
int main(void) {
    workload_setup();
    for (;;) workload_pass();
}
#endif
