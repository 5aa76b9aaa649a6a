// UTF-8 and UTF-16 at the Windows calls, into the caller's buffers (no heap, so that the
// crash handler can use them). Windows back end only.
#pragma once

#include <windows.h>

#include <cstddef>

namespace vornak {

// Room for a path as the wide-character calls take it.
constexpr size_t WIDE_PATH_ROOM = 4096;

// `text` as UTF-16 into `out` (zero-terminated); false when it is not valid UTF-8 or does
// not fit.
inline bool widen(const char* text, wchar_t* out, size_t room) {
    if (room == 0) return false;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, static_cast<int>(room));
    if (n <= 0) {
        out[0] = 0;
        return false;
    }
    return true;
}

// The first `length` characters of `text` (all of it when -1) as UTF-8 into `out`,
// zero-terminated; false (and an empty text) when they do not fit.
inline bool narrow(const wchar_t* text, int length, char* out, size_t room) {
    if (room == 0) return false;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, out, static_cast<int>(room - 1), nullptr, nullptr);
    if (n <= 0 && length != 0) {
        out[0] = 0;
        return false;
    }
    // With a length of -1 the count includes the terminating zero.
    const int kept = length < 0 && n > 0 ? n - 1 : n;
    out[kept] = 0;
    return true;
}

// Files travel through the interface as ints; kernel handles fit 32 bits.
inline int handle_to_file(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

inline HANDLE file_to_handle(int file) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)); }

}  // namespace vornak
