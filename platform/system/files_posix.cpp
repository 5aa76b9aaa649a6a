// File calls of the crash report: raw descriptors only, so they work inside signal handlers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/system.h"

namespace vornak {

namespace {

// Opens `path` for writing with `flags` added, again when a signal cut the call short.
int open_for_writing(const char* path, int flags) {
    int file;
    do {
        file = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    } while (file < 0 && errno == EINTR);
    return file;
}

}  // namespace

int file_create(const char* path) { return open_for_writing(path, O_TRUNC); }

int file_create_new(const char* path) { return open_for_writing(path, O_EXCL); }

bool file_write(int file, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(file, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void file_close(int file) {
    if (file >= 0) close(file);
}

bool file_copy(const char* from, const char* to) {
    const int source = open(from, O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    const int target = file_create(to);
    if (target < 0) {
        const int saved = errno;
        close(source);
        errno = saved;
        return false;
    }
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!file_write(target, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    const int saved = errno;
    close(source);
    close(target);
    errno = saved;
    return ok;
}

long file_read_text(const char* path, char* out, size_t room) {
    if (room == 0) return -1;
    out[0] = 0;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    size_t used = 0;
    while (used + 1 < room) {
        const ssize_t n = read(file, out + used, room - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    close(file);
    out[used] = 0;
    return static_cast<long>(used);
}

void write_stderr(const char* text, size_t size) { file_write(STDERR_FILENO, text, size); }

bool set_current_folder(const char* path) { return chdir(path) == 0; }

bool file_size_and_write_time(const char* path, uint64_t& size, int64_t& write_time_ns) {
    struct stat info;
    if (::stat(path, &info) != 0) return false;
    size = static_cast<uint64_t>(info.st_size);
    write_time_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
}

bool data_belongs_in_user_folder(const char* folder) { return access(folder, W_OK) != 0; }

}  // namespace vornak
