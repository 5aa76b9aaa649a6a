// The signal-safe formatter against the C library's vsnprintf, case by case.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/system/system.h"

namespace vornak {
namespace {

// Formats with both and returns them, with both lengths.
struct Pair {
    std::string ours, theirs;
    int our_length, their_length;
};

Pair both(size_t room, const char* format, ...) {
    // Both buffers start uninitialised and hold 512 bytes, so room must not exceed 512.
    char a[512];
    char b[512];
    va_list args;
    va_start(args, format);
    // A va_list cannot be reused once a callee has read from it, so the copy is taken before
    // format_text runs and vsnprintf gets its own.
    va_list copy;
    va_copy(copy, args);
    const int n = format_text(a, room, format, args);
    const int m = std::vsnprintf(b, room, format, copy);
    va_end(copy);
    va_end(args);
    // With a room of 0 nothing is written, not even a terminator, so the buffers must not be read
    // and both texts count as empty.
    return {room ? std::string(a) : "", room ? std::string(b) : "", n, m};
}

// On failure the stringised arguments name the case. The checks are EXPECTs, so one mismatch does
// not hide the cases after it.
#define EXPECT_SAME(room, ...)                                   \
    do {                                                         \
        const Pair p = both(room, __VA_ARGS__);                  \
        EXPECT_EQ(p.ours, p.theirs) << #__VA_ARGS__;             \
        EXPECT_EQ(p.our_length, p.their_length) << #__VA_ARGS__; \
    } while (0)

TEST(FormatText, MatchesTheCLibrary) {
    EXPECT_SAME(512, "plain text %% and more");
    EXPECT_SAME(512, "%d %d %d %i", 0, -1, 2147483647, -2147483647 - 1);
    EXPECT_SAME(512, "%5d|%-5d|%05d|%+d|% d|%.3d|%8.3d|%-8.3d|", 42, 42, -42, 7, 7, 5, -5, 5);
    EXPECT_SAME(512, "%.0d|%5.0d|%.0u|", 0, 0, 0u);
    EXPECT_SAME(512, "%u %x %X %o %#x %#X %#o %#x", 4294967295u, 0xBEEFu, 0xBEEFu, 8u, 0xABu, 0xABu, 8u, 0u);
    EXPECT_SAME(512, "%02X %04X %08lX %016llX", 0x5u, 0xE09Cu, 0xC0000005ul, 0x7FFDEADBEEF0ull);
    EXPECT_SAME(512, "%ld %lu %lld %llu %zu", -5L, 5UL, -9223372036854775807LL - 1, 18446744073709551615ULL,
                static_cast<size_t>(123456));
    EXPECT_SAME(512, "%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
    EXPECT_SAME(512, "[%s] [%10s] [%-10s] [%.3s] [%5.1s]", "abc", "abc", "abc", "abcdef", "xyz");
    EXPECT_SAME(512, "[%c] [%3c] [%-3c]", 'a', 'b', 'c');
    EXPECT_SAME(512, "[%*d] [%-*d] [%.*s] [%*d]", 6, 12, 6, 12, 2, "hello", -4, 3);
}

// The platform's own C runtime: on Windows the system's, which the compiler's replacement
// printf does not follow for pointers.
int platform_format(char* out, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
#if defined(_WIN32)
    const int n = _vsnprintf(out, room, format, args);
#else
    const int n = std::vsnprintf(out, room, format, args);
#endif
    va_end(args);
    return n;
}

TEST(FormatText, PointersAsThePlatformsCRuntimeWritesThem) {
    char ours[128];
    char theirs[128] = {};
    const int n = format_string(ours, sizeof ours, "%p %p %20p %-20p|", reinterpret_cast<void*>(0x1234),
                                static_cast<void*>(nullptr), reinterpret_cast<void*>(0xABCDEF),
                                static_cast<void*>(nullptr));
    const int m = platform_format(theirs, sizeof theirs - 1, "%p %p %20p %-20p|", reinterpret_cast<void*>(0x1234),
                                  static_cast<void*>(nullptr), reinterpret_cast<void*>(0xABCDEF),
                                  static_cast<void*>(nullptr));
    EXPECT_STREQ(ours, theirs);
    EXPECT_EQ(n, m);
}

TEST(FormatText, CutsToTheRoomAndStillCountsTheWholeText) {
    EXPECT_SAME(1, "abcdef");
    EXPECT_SAME(4, "abcdef");
    // Room 4 keeps 123 and the terminator, while the returned length is still 6.
    EXPECT_SAME(4, "%d", 123456);
    // The whole text has 8 characters. Room 6 cuts inside the %s argument (abcde), room 7 exactly
    // at its end (abcdef).
    EXPECT_SAME(6, "ab%sgh", "cdef");
    EXPECT_SAME(7, "ab%sgh", "cdef");
    char untouched[4] = {'x', 'x', 'x', 0};
    va_list none{};
    // A room of 0 only measures: the length comes back and the buffer stays as it was.
    EXPECT_EQ(format_text(untouched, 0, "abc", none), 3);
    EXPECT_EQ(untouched[0], 'x');
}

TEST(FormatText, RefusesConversionsOutsideItsSubset) {
    char out[32];
    const char* format = "ab%q";  // not a literal, so the compiler's format check lets it through
    // An unsupported conversion gives -1, but the text before it stays in the buffer, terminated.
    EXPECT_EQ(format_string(out, sizeof out, format), -1);
    EXPECT_STREQ(out, "ab");
}

}  // namespace
}  // namespace vornak
