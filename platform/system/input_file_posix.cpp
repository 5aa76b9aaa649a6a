// Outside files on POSIX: non-blocking opens, so that a FIFO without a writer opens at once
// (and is then refused), and saves that follow symbolic links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/input_file_backend.h"
#include "platform/system/system.h"

namespace vornak::input_file_backend {

int open_path(const std::string& path, OpenFor purpose) {
    switch (purpose) {
        case OpenFor::read: return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        case OpenFor::create_new: return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        case OpenFor::write_existing: return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    errno = EINVAL;
    return -1;
}

bool facts_of(int file, FileFacts& facts) {
    struct stat info;
    if (fstat(file, &info) != 0) return false;
    facts.regular = S_ISREG(info.st_mode);
    facts.size = static_cast<uint64_t>(info.st_size);
    return true;
}

int64_t read_some(int file, void* buffer, size_t size) { return read(file, buffer, size); }

int64_t write_some(int file, const void* data, size_t size) { return write(file, data, size); }

int close_file(int file) { return close(file); }

bool replace_path(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void remove_path(const std::string& path) { unlink(path.c_str()); }

void make_blocking(int file) {
    const int flags = fcntl(file, F_GETFL);
    if (flags >= 0) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
}

int truncate_to_zero(int file) { return ftruncate(file, 0); }

// A folder opens for reading here, and the file's own type then tells.
bool is_folder(const std::string&) { return false; }

// A relative link is read from the link's own folder, so that a link keeps pointing at the
// file that is updated.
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

void for_each_entry(const std::string& folder, const std::string& prefix,
                    const std::function<void(const std::string&)>& found) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) found(std::string(entry->d_name));
    }
    closedir(listing);
}

}  // namespace vornak::input_file_backend
