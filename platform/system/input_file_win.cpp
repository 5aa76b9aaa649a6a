// Outside files on Windows: the C runtime's descriptors in binary mode, with UTF-16 paths (its
// narrow calls would take the path in the ANSI code page). No FIFO or device sits at a plain
// path there, so no open can wait and none needs a non-blocking flag.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/system/input_file_backend.h"
#include "platform/system/win_text.h"

namespace vornak::input_file_backend {

int open_path(const std::string& path, OpenFor purpose) {
    wchar_t wide[WIDE_PATH_ROOM];
    if (!widen(path.c_str(), wide, WIDE_PATH_ROOM)) {
        errno = ENOENT;
        return -1;
    }
    switch (purpose) {
        case OpenFor::read: return _wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        case OpenFor::create_new:
            return _wopen(wide, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, 0666);
        case OpenFor::write_existing: return _wopen(wide, _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    }
    errno = EINVAL;
    return -1;
}

bool facts_of(int file, FileFacts& facts) {
    struct _stat64 info;
    if (_fstat64(file, &info) != 0) return false;
    facts.regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    facts.size = static_cast<uint64_t>(info.st_size);
    return true;
}

int64_t read_some(int file, void* buffer, size_t size) {
    return _read(file, buffer, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

int64_t write_some(int file, const void* data, size_t size) {
    return _write(file, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

int close_file(int file) { return _close(file); }

// Windows' rename does not replace an existing file; the system call does.
bool replace_path(const std::string& from, const std::string& to) {
    wchar_t wide_from[WIDE_PATH_ROOM], wide_to[WIDE_PATH_ROOM];
    if (!widen(from.c_str(), wide_from, WIDE_PATH_ROOM) || !widen(to.c_str(), wide_to, WIDE_PATH_ROOM)) {
        errno = EINVAL;
        return false;
    }
    if (MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING)) return true;
    errno = EACCES;
    return false;
}

void remove_path(const std::string& path) {
    wchar_t wide[WIDE_PATH_ROOM];
    if (widen(path.c_str(), wide, WIDE_PATH_ROOM)) _wunlink(wide);
}

void make_blocking(int) {}

// A folder does not open as a file there at all; tell it from a file that is not there.
bool is_folder(const std::string& path) {
    wchar_t wide[WIDE_PATH_ROOM];
    if (!widen(path.c_str(), wide, WIDE_PATH_ROOM)) return false;
    const DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int truncate_to_zero(int file) { return _chsize_s(file, 0) == 0 ? 0 : -1; }

// Links at plain paths need a privilege there; the path is saved as it is.
bool save_target(const std::string& path, std::string& target) {
    target = path;
    return true;
}

void for_each_entry(const std::string& folder, const std::string& prefix,
                    const std::function<void(const std::string&)>& found) {
    wchar_t pattern[WIDE_PATH_ROOM];
    const std::string search = (folder.empty() ? std::string() : folder + "\\") + prefix + "*";
    if (!widen(search.c_str(), pattern, WIDE_PATH_ROOM)) return;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        char name[WIDE_PATH_ROOM];
        if (narrow(entry.cFileName, -1, name, sizeof name)) found(std::string(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

}  // namespace vornak::input_file_backend
