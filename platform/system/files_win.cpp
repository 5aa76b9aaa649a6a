// File calls of the crash report on Windows: kernel handles and the wide-character calls, with
// the program's UTF-8 paths converted on the way.
#include <windows.h>

#include "platform/system/system.h"
#include "platform/system/win_text.h"

namespace vornak {

namespace {

HANDLE open_path(const char* path, DWORD access, DWORD disposition) {
    wchar_t wide[WIDE_PATH_ROOM];
    if (!widen(path, wide, WIDE_PATH_ROOM)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool write_handle(HANDLE handle, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace

int file_create(const char* path) { return handle_to_file(open_path(path, GENERIC_WRITE, CREATE_ALWAYS)); }

int file_create_new(const char* path) { return handle_to_file(open_path(path, GENERIC_WRITE, CREATE_NEW)); }

bool file_write(int file, const void* data, size_t size) {
    if (file == -1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return write_handle(file_to_handle(file), data, size);
}

void file_close(int file) {
    if (file != -1) CloseHandle(file_to_handle(file));
}

bool file_copy(const char* from, const char* to) {
    wchar_t wide_from[WIDE_PATH_ROOM];
    wchar_t wide_to[WIDE_PATH_ROOM];
    if (!widen(from, wide_from, WIDE_PATH_ROOM) || !widen(to, wide_to, WIDE_PATH_ROOM)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return CopyFileW(wide_from, wide_to, FALSE) != 0;
}

long file_read_text(const char* path, char* out, size_t room) {
    if (room == 0) return -1;
    out[0] = 0;
    const HANDLE file = open_path(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return -1;
    size_t used = 0;
    while (used + 1 < room) {
        const size_t left = room - 1 - used;
        DWORD got = 0;
        if (!ReadFile(file, out + used, left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left), &got, nullptr) ||
            got == 0) {
            break;
        }
        used += got;
    }
    CloseHandle(file);
    out[used] = 0;
    return static_cast<long>(used);
}

void write_stderr(const char* text, size_t size) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle && handle != INVALID_HANDLE_VALUE) write_handle(handle, text, size);
}

bool set_current_folder(const char* path) {
    wchar_t wide[WIDE_PATH_ROOM];
    return widen(path, wide, WIDE_PATH_ROOM) && SetCurrentDirectoryW(wide) != 0;
}

bool file_size_and_write_time(const char* path, uint64_t& size, int64_t& write_time_ns) {
    wchar_t wide[WIDE_PATH_ROOM];
    if (!widen(path, wide, WIDE_PATH_ROOM)) return false;
    // The system's own record, in 100 ns steps since 1601 (a stat call would give whole seconds).
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) return false;
    size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    const uint64_t ticks =
        static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    constexpr int64_t TICKS_1601_TO_1970 = 116444736000000000;
    write_time_ns = (static_cast<int64_t>(ticks) - TICKS_1601_TO_1970) * 100;
    return true;
}

bool data_belongs_in_user_folder(const char*) { return false; }

}  // namespace vornak
