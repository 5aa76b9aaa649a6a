// printf-style formatting without the C library's formatter, which is not safe inside signal
// handlers: only stack storage, no locale, no floating point.
#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

// Turns a format string and its arguments into text in a caller's buffer, in one pass over the
// format. format_text parses each conversion into a fresh Spec, takes the value from the argument
// list and passes it to put_integer or put_padded_text, which write through one shared Output.
// That sink goes on counting when it can no longer store, so a cut text still yields its full
// length. Arguments must be taken in the order width, precision, value.
struct Output {
    char* out;
    size_t room;
    size_t length;

    // The last slot stays free for the terminator, and testing room first keeps room - 1 from
    // wrapping when room is 0. Dropped characters still count: ten characters into room 4 store
    // three and leave length at 10.
    void put(char c) {
        if (room > 0 && length < room - 1) out[length] = c;
        ++length;
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; ++i) put(c);
    }
};

struct Spec {
    bool left = false, zero = false, space = false, plus = false, alternate = false;
    int width = 0;
    // Negative means that no precision was given, which differs from 0: an integer's zero flag
    // works only without a precision, and precision 0 prints the number 0 as no digits.
    int precision = -1;
};

void put_padded_text(Output& o, const Spec& spec, const char* text, size_t length) {
    const int pad = spec.width > static_cast<int>(length) ? spec.width - static_cast<int>(length) : 0;
    if (!spec.left) o.repeat(' ', pad);
    for (size_t i = 0; i < length; ++i) o.put(text[i]);
    if (spec.left) o.repeat(' ', pad);
}

void put_integer(Output& o, const Spec& spec, unsigned long long magnitude, bool negative, bool is_signed,
                 unsigned base, bool upper) {
    // Digits are collected lowest first and written out backwards. The longest case, a 64-bit
    // value in octal, needs 22; zeros from width or precision are only counted, never stored here,
    // so they cannot overrun the array.
    char digits[32];
    int count = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (magnitude > 0) {
        digits[count++] = set[magnitude % base];
        magnitude /= base;
    }
    const bool was_zero = count == 0;
    if (was_zero && spec.precision != 0) digits[count++] = '0';

    char prefix[2];
    int prefix_length = 0;
    if (is_signed) {
        if (negative) prefix[prefix_length++] = '-';
        else if (spec.plus) prefix[prefix_length++] = '+';
        else if (spec.space) prefix[prefix_length++] = ' ';
    } else if (spec.alternate && base == 16 && !was_zero) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = upper ? 'X' : 'x';
    }
    int zeros = spec.precision > count ? spec.precision - count : 0;
    // The # flag gives octal a leading 0 unless one is there already: 8 becomes 010, while 0 stays
    // 0. With precision 0 the value 0 has no digits, and this supplies its single 0.
    if (spec.alternate && base == 8 && zeros == 0 && (count == 0 || digits[count - 1] != '0')) zeros = 1;
    const int body = prefix_length + zeros + count;
    int pad = spec.width > body ? spec.width - body : 0;
    // Zero padding goes between the sign or 0x and the digits: -42 with %05d has a body of 3, so
    // the pad of 2 moves into zeros and gives -0042. Left alignment or a precision cancels this.
    if (spec.zero && !spec.left && spec.precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!spec.left) o.repeat(' ', pad);
    for (int i = 0; i < prefix_length; ++i) o.put(prefix[i]);
    o.repeat('0', zeros);
    while (count > 0) o.put(digits[--count]);
    if (spec.left) o.repeat(' ', pad);
}

}  // namespace

int format_text(char* out, size_t room, const char* format, va_list args) {
    Output o{out, room, 0};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        ++p;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '0') spec.zero = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == '#') spec.alternate = true;
            else break;
        }
        if (*p == '*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                spec.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
            }
        }
        int size = 0;  // -2 hh, -1 h, 0 int, 1 long, 2 long long, 3 size_t
        if (p[0] == 'h' && p[1] == 'h') size = -2, p += 2;
        else if (p[0] == 'h') size = -1, p += 1;
        else if (p[0] == 'l' && p[1] == 'l') size = 2, p += 2;
        else if (p[0] == 'l') size = 1, p += 1;
        else if (p[0] == 'z') size = 3, p += 1;

        const char conversion = *p;
        switch (conversion) {
            case 'd':
            case 'i': {
                long long value;
                if (size == 2) value = va_arg(args, long long);
                else if (size == 1) value = va_arg(args, long);
                else if (size == 3) value = static_cast<long long>(va_arg(args, size_t));
                else value = va_arg(args, int);
                if (size == -1) value = static_cast<short>(value);
                if (size == -2) value = static_cast<signed char>(value);
                const bool negative = value < 0;
                const unsigned long long magnitude =
                    negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
                put_integer(o, spec, magnitude, negative, true, 10, false);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long value;
                if (size == 2) value = va_arg(args, unsigned long long);
                else if (size == 1) value = va_arg(args, unsigned long);
                else if (size == 3) value = va_arg(args, size_t);
                else value = va_arg(args, unsigned);
                if (size == -1) value = static_cast<unsigned short>(value);
                if (size == -2) value = static_cast<unsigned char>(value);
                const unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
                put_integer(o, spec, value, false, false, base, conversion == 'X');
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                put_padded_text(o, spec, &c, 1);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                if (!text) text = spec.precision < 0 || spec.precision >= 6 ? "(null)" : "";
                size_t length = 0;
                while (text[length] && (spec.precision < 0 || length < static_cast<size_t>(spec.precision))) ++length;
                put_padded_text(o, spec, text, length);
                break;
            }
            case 'p': {
                const void* pointer = va_arg(args, const void*);
#if defined(_WIN32)
                // As the Windows C runtime writes it: 16 upper-case digits, null included.
                Spec pointer_spec = spec;
                pointer_spec.precision = 16;
                pointer_spec.alternate = false;
                put_integer(o, pointer_spec, reinterpret_cast<unsigned long long>(pointer), false, false, 16, true);
#else
                if (!pointer) {
                    Spec text_spec = spec;
                    text_spec.precision = -1;
                    put_padded_text(o, text_spec, "(nil)", 5);
                } else {
                    Spec pointer_spec = spec;
                    pointer_spec.alternate = true;
                    put_integer(o, pointer_spec, reinterpret_cast<unsigned long long>(pointer), false, false, 16,
                                false);
                }
#endif
                break;
            }
            case '%':
                o.put('%');
                break;
            default:
                if (room > 0) out[o.length < room ? o.length : room - 1] = 0;
                return -1;
        }
    }
    if (room > 0) out[o.length < room ? o.length : room - 1] = 0;
    return static_cast<int>(o.length);
}

int format_string(char* out, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_text(out, room, format, args);
    va_end(args);
    return n;
}

}  // namespace vornak
