// Reading outside files without blocking or unbounded memory, and replacing files whole.
#include "platform/system/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <process.h>

#include "platform/system/win_text.h"
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

#if defined(_WIN32)
// The C runtime's descriptors in binary mode, with UTF-16 paths (its narrow calls would take
// the path in the ANSI code page). No FIFO or device sits at a plain path there, so no open
// can wait and none needs a non-blocking flag.
constexpr int OPEN_READ = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
constexpr int OPEN_NEW = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
constexpr int OPEN_EXISTING_FOR_WRITE = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
using FileInfo = struct _stat64;

int open_path(const std::string& path, int flags, int mode = 0) {
    wchar_t wide[WIDE_PATH_ROOM];
    if (!widen(path.c_str(), wide, WIDE_PATH_ROOM)) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(wide, flags, mode);
}

int info_of(int file, FileInfo& info) { return _fstat64(file, &info); }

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

// Calls `found` with the name of every entry of `folder` (empty: the current folder) that
// begins with `prefix`.
template <typename Found>
void for_each_entry(const std::string& folder, const std::string& prefix, Found found) {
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
#else
// Non-blocking opens, so that a FIFO without a writer opens at once (and is then refused).
constexpr int OPEN_READ = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr int OPEN_NEW = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
constexpr int OPEN_EXISTING_FOR_WRITE = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
using FileInfo = struct stat;

int open_path(const std::string& path, int flags, int mode = 0) { return open(path.c_str(), flags, mode); }

int info_of(int file, FileInfo& info) { return fstat(file, &info); }

bool replace_path(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void remove_path(const std::string& path) { unlink(path.c_str()); }

void make_blocking(int file) {
    const int flags = fcntl(file, F_GETFL);
    if (flags >= 0) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
}

int truncate_to_zero(int file) { return ftruncate(file, 0); }

// A folder opens for reading here, and the file's own type then tells.
bool is_folder(const std::string&) { return false; }

// The file a save replaces: `path`, or where the symbolic links at it lead (a relative link
// from the link's own folder), so that a link keeps pointing at the file that is updated.
// False for a chain of links that does not end.
bool save_target(const std::string& path, std::string& target) {
    constexpr int MAX_LINKS = 40;  // the system's own limit for one path
    target = path;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char link[4096];
        const ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return true;
        std::string next(link, static_cast<size_t>(n));
        if (next[0] != '/' && target.find('/') != std::string::npos) {
            next = target.substr(0, folder_length(target.c_str()) + 1) + next;
        }
        target = next;
    }
    errno = ELOOP;
    return false;
}

template <typename Found>
void for_each_entry(const std::string& folder, const std::string& prefix, Found found) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) found(std::string(entry->d_name));
    }
    closedir(listing);
}
#endif

std::string larger_than(const std::string& path, uint64_t max_bytes) {
    return path + ": larger than " + std::to_string(max_bytes) + " bytes";
}

std::string system_text(int error) { return std::strerror(error); }

bool write_all(int file, std::string_view content) {
    const char* at = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = write(file, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Reads to the end of the file, at most max_bytes; false for a read error or more bytes.
template <typename Bytes>
InputFileStatus read_to_end(int file, const std::string& path, uint64_t max_bytes, Bytes& out, std::string& error) {
    Bytes data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(file, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + system_text(errno);
            return InputFileStatus::unreadable;
        }
        if (n == 0) break;
        if (data.size() + static_cast<uint64_t>(n) > max_bytes) {
            error = larger_than(path, max_bytes);
            return InputFileStatus::too_large;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    out = std::move(data);
    return InputFileStatus::ok;
}

template <typename Bytes>
InputFileStatus read_whole(const std::string& path, uint64_t max_bytes, Bytes& content, std::string& error) {
    InputFileStatus status = InputFileStatus::ok;
    const int file = open_input_file(path, max_bytes, status, error);
    if (file < 0) return status;
    status = read_to_end(file, path, max_bytes, content, error);
    close(file);
    return status;
}

// What the names of the temporary files of saves of `name` begin with; each is
// "<name>.tmp-<process id>-<count>".
std::string temporary_prefix(const std::string& name) { return name + ".tmp-"; }

// A name that no other save uses: this process's id and a count of its saves.
std::string temporary_name(const std::string& path) {
    static std::atomic<uint64_t> saves{0};
    return temporary_prefix(path) + std::to_string(current_process_id()) + "-" + std::to_string(saves.fetch_add(1));
}

// The process id in a temporary file's name of a save of `name`; false for any other name.
bool temporary_owner(const std::string& entry, const std::string& name, uint64_t& owner) {
    const std::string prefix = temporary_prefix(name);
    if (entry.compare(0, prefix.size(), prefix) != 0) return false;
    const char* at = entry.c_str() + prefix.size();
    char* end = nullptr;
    if (*at < '0' || *at > '9') return false;
    owner = std::strtoull(at, &end, 10);
    if (*end != '-' || end[1] < '0' || end[1] > '9') return false;
    for (at = end + 1; *at >= '0' && *at <= '9';) ++at;
    return *at == 0;
}

// Removes the temporary files that saves of `target` left when their process was killed. A
// temporary file whose process still runs (this one included) may belong to a save in
// progress and stays.
void remove_leftover_temporaries(const std::string& target) {
    const size_t split = folder_length(target.c_str());
    const bool in_folder = split > 0 || (!target.empty() && (target[0] == '/' || target[0] == PATH_SEPARATOR));
    const std::string folder = in_folder ? target.substr(0, split == 0 ? 1 : split) : std::string();
    const std::string name = in_folder ? target.substr(split + 1) : target;
    const uint64_t self = current_process_id();
    for_each_entry(folder, temporary_prefix(name), [&](const std::string& entry) {
        uint64_t owner = 0;
        if (!temporary_owner(entry, name, owner) || owner == self || process_running(owner)) return;
        remove_path(in_folder ? target.substr(0, split + 1) + entry : entry);
    });
}

// Creates a temporary file beside `path` that did not exist before; -1 with errno when the
// folder does not allow one.
int create_temporary(const std::string& path, std::string& name, CreateExclusive create) {
    constexpr int ATTEMPTS = 16;  // a leftover of a crashed run may hold a name
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        name = temporary_name(path);
        int file;
        do {
            file = create(name);
        } while (file < 0 && errno == EINTR);
        if (file >= 0 || errno != EEXIST) return file;
    }
    errno = EEXIST;
    return -1;
}

// Only a folder that refuses new files to this user leaves the in-place rewrite: a full disk,
// a used-up quota or an I/O error would end it with the old file half written.
bool folder_refuses_new_files(int error) { return error == EACCES || error == EPERM; }

// The fallback where no temporary file can be made: the existing regular file is truncated and
// written in place.
bool rewrite_in_place(const std::string& target, std::string_view content, int temp_error, std::string& error,
                      const std::string& path) {
    const int file = open_path(target, OPEN_EXISTING_FOR_WRITE);
    FileInfo info;
    if (file < 0 || info_of(file, info) != 0 || !S_ISREG(info.st_mode)) {
        if (file >= 0) close(file);
        error = "cannot write " + path + ": " + system_text(temp_error);
        return false;
    }
    bool ok = truncate_to_zero(file) == 0 && write_all(file, content);
    const int write_error = errno;
    if (close(file) != 0) ok = false;
    if (!ok) error = "cannot write " + path + ": " + system_text(write_error != 0 ? write_error : EIO);
    return ok;
}

}  // namespace

int open_input_file(const std::string& path, uint64_t max_bytes, InputFileStatus& status, std::string& error) {
    int file;
    do {
        file = open_path(path, OPEN_READ);
    } while (file < 0 && errno == EINTR);
    if (file < 0) {
        const int open_error = errno;
        if (is_folder(path)) {
            status = InputFileStatus::not_regular;
            error = path + ": not a regular file";
            return -1;
        }
        status = open_error == ENOENT || open_error == ENOTDIR ? InputFileStatus::absent : InputFileStatus::unreadable;
        error = "cannot open " + path;
        return -1;
    }
    FileInfo info;
    if (info_of(file, info) != 0) {
        close(file);
        status = InputFileStatus::unreadable;
        error = "cannot open " + path;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        close(file);
        status = InputFileStatus::not_regular;
        error = path + ": not a regular file";
        return -1;
    }
    if (static_cast<uint64_t>(info.st_size) > max_bytes) {
        close(file);
        status = InputFileStatus::too_large;
        error = larger_than(path, max_bytes);
        return -1;
    }
    make_blocking(file);
    status = InputFileStatus::ok;
    return file;
}

InputFileStatus check_input_file(const std::string& path, uint64_t max_bytes, std::string& error) {
    InputFileStatus status = InputFileStatus::ok;
    const int file = open_input_file(path, max_bytes, status, error);
    if (file >= 0) close(file);
    return status;
}

InputFileStatus read_input_file(const std::string& path, uint64_t max_bytes, std::string& content,
                                std::string& error) {
    return read_whole(path, max_bytes, content, error);
}

InputFileStatus read_input_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& content,
                                std::string& error) {
    return read_whole(path, max_bytes, content, error);
}

int create_exclusive(const std::string& path) { return open_path(path, OPEN_NEW, 0666); }

bool replace_file_contents(const std::string& path, std::string_view content, std::string& error,
                           CreateExclusive create) {
    std::string target;
    if (!save_target(path, target)) {
        error = "cannot write " + path + ": " + system_text(errno);
        return false;
    }
    remove_leftover_temporaries(target);
    std::string temp;
    const int file = create_temporary(target, temp, create);
    if (file < 0) {
        const int create_error = errno;
        if (folder_refuses_new_files(create_error)) return rewrite_in_place(target, content, create_error, error, path);
        error = "cannot write " + path + ": " + system_text(create_error);
        return false;
    }
    bool ok = write_all(file, content);
    int failure = ok ? 0 : (errno != 0 ? errno : EIO);
    if (close(file) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && !replace_path(temp, target)) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        remove_path(temp);
        error = "cannot write " + path + ": " + system_text(failure);
    }
    return ok;
}

}  // namespace vornak
